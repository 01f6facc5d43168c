#include "drawing_check.h"

#include <cstring>

namespace kalvoro {
namespace {

constexpr std::string_view kUnicodeReason =
    "left unchanged: its texts are Unicode (UTF-8), written by a CAD program of 2007 or later";
constexpr int kFirstUtf8Version = 1021;  // AutoCAD 2007

// Judging by the letters needs this many on the target side, and on the other side at most
// one for every kOneSided of them.
constexpr std::uint64_t kEnoughLetters = 10;
constexpr std::uint64_t kOneSided = 10;

// Each byte adds to three counts at once, packed into one word of 21-bit fields; a field
// cannot overflow within one piece of input, which is far shorter than 2^21 bytes.
constexpr int kLatin2Shift = 0;
constexpr int kCp1250Shift = 21;
constexpr int kUnmappableShift = 42;
constexpr std::uint64_t kFieldMask = (std::uint64_t{1} << 21) - 1;
constexpr std::size_t kMaxPiece = kFieldMask;

// The codes of the Czech and Slovak letters in Latin II and in CP1250, leaving out the
// codes that are such a letter in both (0xE9 is Ú in one and é in the other).
constexpr unsigned char kLatin2Letters[] = {0x82, 0x84, 0x85, 0x90, 0x91, 0x92, 0x93, 0x95, 0x96, 0x9B,
                                            0x9C, 0x9F, 0xA0, 0xA1, 0xA2, 0xA3, 0xA6, 0xA7, 0xAC, 0xB5,
                                            0xB7, 0xD5, 0xD6, 0xDE, 0xE2, 0xE6, 0xE7, 0xEA, 0xFC};
constexpr unsigned char kCp1250Letters[] = {0x8A, 0x8D, 0x9A, 0x9D, 0x9E, 0xBC, 0xBE, 0xC0, 0xC1, 0xC4,
                                            0xC5, 0xC8, 0xC9, 0xCC, 0xCD, 0xCF, 0xD3, 0xD9, 0xDA, 0xDD,
                                            0xE1, 0xE4, 0xEF, 0xF2, 0xF3, 0xF4, 0xF8, 0xF9, 0xFA};

DrawingCheck::Counts BuildCounts(const ByteTable* unmappable) {
  DrawingCheck::Counts counts{};
  for (const unsigned char code : kLatin2Letters) counts[code] |= std::uint64_t{1} << kLatin2Shift;
  for (const unsigned char code : kCp1250Letters) counts[code] |= std::uint64_t{1} << kCp1250Shift;
  if (unmappable != nullptr) {
    for (std::size_t code = 0; code < 256; ++code) {
      counts[code] |= std::uint64_t{(*unmappable)[code]} << kUnmappableShift;
    }
  }
  return counts;
}

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

// "AC1021" and later; the number after "AC", or -1.
int VersionNumber(std::string_view value) {
  if (value.size() != 6 || !EqualIgnoringCase(value.substr(0, 2), "ac")) return -1;
  int number = 0;
  for (const char c : value.substr(2)) {
    if (c < '0' || c > '9') return -1;
    number = number * 10 + (c - '0');
  }
  return number;
}

constexpr std::uint64_t kAsciiOnly = 0x8080808080808080ULL;

}  // namespace

HeaderVariable IdentifyHeaderVariable(std::string_view name) {
  if (name == "$ACADVER") return HeaderVariable::kVersion;
  if (name == "$DWGCODEPAGE") return HeaderVariable::kCodePage;
  return HeaderVariable::kNone;
}

std::string_view TargetCodePageName(std::string_view direction) {
  return direction == "lw" ? "ANSI_1250" : "DOS852";
}

DrawingCheck::DrawingCheck(const ByteTable* unmappable) : counts_(BuildCounts(unmappable)) {}

bool DrawingCheck::NoteVersion(std::string_view trimmed_value) {
  modern_version_ = VersionNumber(trimmed_value) >= kFirstUtf8Version;
  return modern_version_;
}

void DrawingCheck::Feed(const char* data, std::size_t size) {
  while (size > kMaxPiece) {
    Feed(data, kMaxPiece);
    data += kMaxPiece;
    size -= kMaxPiece;
  }
  if (!utf8_invalid_) CheckUtf8(data, size);
  // One table step per byte without a branch: text mixes ASCII and letters unpredictably.
  std::uint64_t counts = 0;
  for (std::size_t i = 0; i < size; ++i) counts += counts_[static_cast<unsigned char>(data[i])];
  latin2_letters_ += (counts >> kLatin2Shift) & kFieldMask;
  cp1250_letters_ += (counts >> kCp1250Shift) & kFieldMask;
  value_unmappable_ += (counts >> kUnmappableShift) & kFieldMask;
}

// Stops looking at the first byte that UTF-8 does not allow, which in a Latin II or CP1250
// text comes with its first letter.
void DrawingCheck::CheckUtf8(const char* data, std::size_t size) {
  std::size_t i = 0;
  while (i < size && !utf8_invalid_) {
    if (utf8_needed_ == 0) {
      for (std::uint64_t word; size - i >= 8; i += 8) {
        std::memcpy(&word, data + i, sizeof word);
        if ((word & kAsciiOnly) != 0) break;
      }
      while (i < size && static_cast<unsigned char>(data[i]) < 0x80) ++i;
      if (i == size) return;
    }
    StepUtf8(static_cast<unsigned char>(data[i++]));
  }
}

std::uint64_t DrawingCheck::EndValue() {
  if (utf8_needed_ != 0) utf8_invalid_ = true;  // a sequence cut off by the end of the value
  utf8_needed_ = 0;
  const std::uint64_t unmappable = value_unmappable_;
  value_unmappable_ = 0;
  return unmappable;
}

void DrawingCheck::StepUtf8(unsigned char byte) {
  if (utf8_needed_ > 0) {
    if (byte < utf8_low_ || byte > utf8_high_) {
      utf8_invalid_ = true;
      utf8_needed_ = 0;
      return;
    }
    utf8_low_ = 0x80;
    utf8_high_ = 0xBF;
    if (--utf8_needed_ == 0) utf8_multibyte_ = true;
    return;
  }
  // The lead byte fixes the length, and the range of the first continuation byte rules out
  // overlong forms, surrogates and code points beyond U+10FFFF.
  if (byte >= 0xC2 && byte <= 0xDF) {
    utf8_needed_ = 1;
  } else if (byte >= 0xE0 && byte <= 0xEF) {
    utf8_needed_ = 2;
    if (byte == 0xE0) utf8_low_ = 0xA0;
    if (byte == 0xED) utf8_high_ = 0x9F;
  } else if (byte >= 0xF0 && byte <= 0xF4) {
    utf8_needed_ = 3;
    if (byte == 0xF0) utf8_low_ = 0x90;
    if (byte == 0xF4) utf8_high_ = 0x8F;
  } else {
    utf8_invalid_ = true;
  }
}

void DrawingCheck::Add(const DrawingCheck& later) {
  modern_version_ = modern_version_ || later.modern_version_;
  if (later.code_page_noted_) NoteCodePage(later.code_page_);
  utf8_invalid_ = utf8_invalid_ || later.utf8_invalid_;
  utf8_multibyte_ = utf8_multibyte_ || later.utf8_multibyte_;
  latin2_letters_ += later.latin2_letters_;
  cp1250_letters_ += later.cp1250_letters_;
}

void DrawingCheck::Judge(const ConversionOptions& options, ConversionReport& report) const {
  if (modern_version_ || (utf8_multibyte_ && !utf8_invalid_)) {
    report.verdict = Verdict::kLeftUnicode;
    report.reason = kUnicodeReason;
    return;
  }
  if (!options.code_page || options.force) return;
  const bool to_cp1250 = options.code_page_direction == "lw";
  const std::string_view target = TargetCodePageName(options.code_page_direction);
  const std::string_view source = TargetCodePageName(to_cp1250 ? "wl" : "lw");
  const std::string page = to_cp1250 ? "CP1250" : "Latin II";
  const std::string already = "left unchanged: it looks already converted to " + page;
  // A header that names either code page decides; any other header leaves it to the letters.
  if (EqualIgnoringCase(code_page_, target)) {
    report.verdict = Verdict::kLeftAlreadyConverted;
    report.reason = already + " ($DWGCODEPAGE is " + code_page_ + ")";
    return;
  }
  if (EqualIgnoringCase(code_page_, source)) return;
  const std::uint64_t on_target = to_cp1250 ? cp1250_letters_ : latin2_letters_;
  const std::uint64_t on_source = to_cp1250 ? latin2_letters_ : cp1250_letters_;
  if (on_target >= kEnoughLetters && on_source * kOneSided <= on_target) {
    report.verdict = Verdict::kLeftAlreadyConverted;
    report.reason = already + " (" + std::to_string(on_target) + " of its " +
                    std::to_string(on_target + on_source) + " Czech and Slovak letters are at their " + page +
                    " codes)";
  }
}

}  // namespace kalvoro
