#include "text_converter.h"

#include <cstring>

#include "kalvoro/charset.h"

namespace kalvoro {
namespace {

constexpr unsigned char kPercent = '%';
constexpr unsigned char kDiameterSign = 0xDD;
constexpr std::size_t kMaxCodeDigits = 4;

// A code with an entry becomes its target, any other code from 0x80 up a space.
ByteTable BuildTextTable(std::string_view direction, CharTables tables) {
  ByteTable table{};
  for (unsigned code = 0; code < 256; ++code) {
    const CharLookup lookup = LookupChar(direction, static_cast<unsigned char>(code), tables);
    if (lookup.has_entry) {
      table[code] = lookup.code;
    } else {
      table[code] = code >= 0x80 ? ' ' : static_cast<unsigned char>(code);
    }
  }
  return table;
}

ByteTable BuildUnmappableCodes(std::string_view direction, CharTables tables) {
  ByteTable table{};
  for (unsigned code = 0x80; code < 256; ++code) {
    table[code] = LookupChar(direction, static_cast<unsigned char>(code), tables).has_entry ? 0 : 1;
  }
  return table;
}

// One table built by `build` for each direction and pair of character tables, built once.
template <ByteTable (*build)(std::string_view, CharTables)>
const ByteTable& TableFor(std::string_view direction, CharTables tables) {
  static const ByteTable classic_lw = build("lw", CharTables::kClassic);
  static const ByteTable classic_wl = build("wl", CharTables::kClassic);
  static const ByteTable complete_lw = build("lw", CharTables::kComplete);
  static const ByteTable complete_wl = build("wl", CharTables::kComplete);
  if (tables == CharTables::kComplete) return direction == "lw" ? complete_lw : complete_wl;
  return direction == "lw" ? classic_lw : classic_wl;
}

bool IsDigit(unsigned char c) { return c >= '0' && c <= '9'; }

}  // namespace

const ByteTable& UnmappableCodes(std::string_view direction, CharTables tables) {
  return TableFor<BuildUnmappableCodes>(direction, tables);
}

TextConverter::TextConverter(std::string_view direction, bool control_codes, CharTables tables)
    : table_(TableFor<BuildTextTable>(direction, tables)),
      unmappable_codes_(UnmappableCodes(direction, tables)),
      resolves_codes_(control_codes && direction == "lw"),
      // CAD programs draw "%%c" as the diameter sign themselves; only the classic
      // conversion put the Latin II code of that sign in its place.
      resolves_diameter_(tables == CharTables::kClassic) {}

void TextConverter::Feed(const char* data, std::size_t size, OutputBuffer& out) {
  // Every byte of the text is mapped once, whether plainly or after a "%%" that is no code,
  // and counted there when it has no equivalent.
  if (!resolves_codes_) {
    changed_ |= out.AppendTranslated(data, size, table_, unmappable_codes_, unmappable_);
    return;
  }
  std::size_t i = 0;
  while (i < size) {
    if (pending_size_ == 0) {
      // Everything up to the next '%' is plain text.
      const void* percent = std::memchr(data + i, kPercent, size - i);
      const std::size_t run_end =
          percent != nullptr ? static_cast<std::size_t>(static_cast<const char*>(percent) - data) : size;
      if (run_end > i) {
        ReleasePercent(out);
        changed_ |= out.AppendTranslated(data + i, run_end - i, table_, unmappable_codes_, unmappable_);
      }
      i = run_end;
      if (i == size) break;
    }
    pending_[pending_size_++] = static_cast<unsigned char>(data[i++]);
    Drain(out, false);
  }
}

bool TextConverter::Finish(OutputBuffer& out) {
  Drain(out, true);
  ReleasePercent(out);
  const bool changed = changed_;
  changed_ = false;
  return changed;
}

// Decides as much of the pending input as can be decided; before the end of the value it
// waits for the bytes that a decision depends on.
void TextConverter::Drain(OutputBuffer& out, bool at_end) {
  while (pending_size_ > 0) {
    const unsigned char* p = pending_.data();
    const std::size_t n = pending_size_;
    if (p[0] != kPercent) {
      PutTranslated(p[0], out);
      Drop(1);
      continue;
    }
    if (n < 2) {
      if (!at_end) return;
      PutTranslated(kPercent, out);
      Drop(1);
      continue;
    }
    if (p[1] != kPercent) {  // a single percent sign is an ordinary character
      PutTranslated(kPercent, out);
      Drop(1);
      continue;
    }
    if (n < 3) {
      if (!at_end) return;
      ReleasePercent(out);
      out.Put(kPercent);
      out.Put(kPercent);
      Drop(2);
      continue;
    }
    if (p[2] == kPercent) {  // of three or more percent signs, all but the last two are text
      HoldPercent(out);
      Drop(1);
      continue;
    }
    std::size_t digits = 0;
    unsigned value = 0;
    while (digits < kMaxCodeDigits && 2 + digits < n && IsDigit(p[2 + digits])) {
      value = value * 10 + (p[2 + digits] - '0');
      ++digits;
    }
    const bool next_known = 2 + digits < n;
    if (!next_known && !at_end) return;  // more digits, or the "c" of "%%c", may follow
    const bool c_follows = next_known && p[2 + digits] == 'c';
    if (digits > 0) {
      changed_ = true;
      ++control_codes_resolved_;
      unmappable_ += unmappable_codes_[value % 256];
      const unsigned char code = table_[value % 256];
      Drop(2 + digits);
      if (code == kPercent && holds_percent_ && c_follows && resolves_diameter_) {
        // The output would end in "%%" before a "c": the two become the diameter sign.
        holds_percent_ = false;
        ++control_codes_resolved_;
        out.Put(kDiameterSign);
        Drop(1);
      } else if (code == kPercent) {
        HoldPercent(out);
      } else {
        ReleasePercent(out);
        out.Put(code);
      }
    } else {
      ReleasePercent(out);
      Drop(2);
      if (c_follows && resolves_diameter_) {
        changed_ = true;
        ++control_codes_resolved_;
        out.Put(kDiameterSign);
        Drop(1);
      } else {
        out.Put(kPercent);
        out.Put(kPercent);
      }
    }
  }
}

void TextConverter::PutTranslated(unsigned char byte, OutputBuffer& out) {
  ReleasePercent(out);
  unmappable_ += unmappable_codes_[byte];
  const unsigned char translated = table_[byte];
  changed_ |= translated != byte;
  out.Put(translated);
}

void TextConverter::HoldPercent(OutputBuffer& out) {
  ReleasePercent(out);
  holds_percent_ = true;
}

void TextConverter::ReleasePercent(OutputBuffer& out) {
  if (!holds_percent_) return;
  holds_percent_ = false;
  out.Put(kPercent);
}

void TextConverter::Drop(std::size_t count) {
  std::memmove(pending_.data(), pending_.data() + count, pending_size_ - count);
  pending_size_ -= count;
}

}  // namespace kalvoro
