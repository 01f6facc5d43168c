#include "reference_model.h"

#include <algorithm>
#include <cmath>

#include "kalvoro/charset.h"
#include "kalvoro/color.h"

namespace kalvoro::reference {
namespace {

char MapChar(const std::string& direction, unsigned char c) {
  const CharLookup lookup = LookupChar(direction, c);
  if (lookup.has_entry) return static_cast<char>(lookup.code);
  if (c >= 0x80) return ' ';
  return static_cast<char>(c);
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

std::string Trim(const std::string& text) {
  std::size_t first = 0;
  while (first < text.size() && text[first] == ' ') ++first;
  std::size_t last = text.size();
  while (last > first && text[last - 1] == ' ') --last;
  return text.substr(first, last - first);
}

// The number of a colour value, or nothing when it lies outside the signed 32-bit range.
bool ParseColor(const std::string& text, long long& number) {
  std::size_t i = 0;
  while (i < text.size() && text[i] == ' ') ++i;
  long double magnitude = 0;  // wide enough for any length: it only has to exceed the range
  bool negative = false;
  bool hex = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) {
    negative = text[i] == '-';
    ++i;
  } else if (i < text.size() && text[i] == '$') {
    hex = true;
    ++i;
  }
  bool stopped = false;
  for (; i < text.size(); ++i) {
    const char c = text[i];
    int digit = -1;
    if (IsDigit(c)) digit = c - '0';
    if (hex && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (hex && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (digit < 0) {
      stopped = true;
      break;
    }
    magnitude = magnitude * (hex ? 16 : 10) + digit;
  }
  if (hex) {
    if (magnitude > 4294967295.0L) return false;
    number = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    return true;
  }
  const long double value = negative && !stopped ? -magnitude : magnitude;
  if (value > 2147483647.0L || value < -2147483648.0L) return false;
  number = static_cast<long long>(value);
  return true;
}

// The input's lines as a pass reads them, with the offset just past the last byte that
// reading each line looked at.
struct Line {
  std::string text;
  std::size_t looked_end;
};

// The number of a code line that is written as a plain number, or -1.
int GroupCodeNumber(const std::string& line) {
  const std::string code = Trim(line);
  if (code.empty() || code.size() > 4 || (code[0] == '0' && code.size() > 1)) return -1;
  for (const char c : code) {
    if (!IsDigit(c)) return -1;
  }
  return std::stoi(code);
}

bool IsNameCode(int code) {
  for (const int name : {2, 4, 6, 7, 8, 999, 1000, 1001, 1003}) {
    if (code == name) return true;
  }
  return (code >= 300 && code <= 309) || (code >= 410 && code <= 419) || (code >= 430 && code <= 439) ||
         (code >= 470 && code <= 479);
}

// The first 32 bytes of a value without the spaces around them; empty for a longer value.
std::string ShortTrimmed(const std::string& value) { return value.size() > 32 ? "" : Trim(value); }

std::string Lower(std::string text) {
  for (char& c : text) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

bool IsValidUtf8(const std::string& text) {
  for (std::size_t i = 0; i < text.size();) {
    const auto byte = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    unsigned low = 0x80;
    unsigned high = 0xBF;
    if (byte < 0x80) {
      length = 1;
    } else if (byte >= 0xC2 && byte <= 0xDF) {
      length = 2;
    } else if (byte >= 0xE0 && byte <= 0xEF) {
      length = 3;
      if (byte == 0xE0) low = 0xA0;
      if (byte == 0xED) high = 0x9F;
    } else if (byte >= 0xF0 && byte <= 0xF4) {
      length = 4;
      if (byte == 0xF0) low = 0x90;
      if (byte == 0xF4) high = 0x8F;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if (next < (k == 1 ? low : 0x80) || next > (k == 1 ? high : 0xBF)) return false;
    }
    i += length;
  }
  return true;
}

// The CP1250 codes of the Czech and Slovak letters, and their Latin II codes through the
// CP1250 -> Latin II table; a code that is such a letter in both code pages tells nothing.
struct LetterCodes {
  std::vector<unsigned char> latin2, cp1250;
};

LetterCodes CzechAndSlovakLetters() {
  const std::vector<unsigned char> in_cp1250 = {
      0xE1, 0xE4, 0xE8, 0xEF, 0xE9, 0xEC, 0xED, 0xE5, 0xBE, 0xF2, 0xF3, 0xF4, 0xE0, 0xF8,
      0x9A, 0x9D, 0xFA, 0xF9, 0xFD, 0x9E, 0xC1, 0xC4, 0xC8, 0xCF, 0xC9, 0xCC, 0xCD, 0xC5,
      0xBC, 0xD2, 0xD3, 0xD4, 0xC0, 0xD8, 0x8A, 0x8D, 0xDA, 0xD9, 0xDD, 0x8E};
  std::vector<unsigned char> in_latin2;
  for (const unsigned char code : in_cp1250) in_latin2.push_back(ConvertChar("wl", code));
  const auto contains = [](const std::vector<unsigned char>& codes, unsigned char code) {
    return std::find(codes.begin(), codes.end(), code) != codes.end();
  };
  LetterCodes letters;
  for (const unsigned char code : in_latin2) {
    if (!contains(in_cp1250, code)) letters.latin2.push_back(code);
  }
  for (const unsigned char code : in_cp1250) {
    if (!contains(in_latin2, code)) letters.cp1250.push_back(code);
  }
  return letters;
}

// What the texts of a drawing tell about it.
struct Evidence {
  bool modern_version = false;
  std::string code_page;
  bool utf8_invalid = false;
  bool high_bytes = false;
  std::uint64_t latin2_letters = 0;
  std::uint64_t cp1250_letters = 0;

  void NoteText(const std::string& value, const LetterCodes& letters) {
    utf8_invalid = utf8_invalid || !IsValidUtf8(value);
    for (const char c : value) {
      const auto code = static_cast<unsigned char>(c);
      high_bytes = high_bytes || code >= 0x80;
      latin2_letters += static_cast<std::uint64_t>(std::count(letters.latin2.begin(), letters.latin2.end(), code));
      cp1250_letters += static_cast<std::uint64_t>(std::count(letters.cp1250.begin(), letters.cp1250.end(), code));
    }
  }
};

void Judge(const Evidence& evidence, const ConversionOptions& options, ConversionReport& report) {
  if (evidence.modern_version || (evidence.high_bytes && !evidence.utf8_invalid)) {
    report.verdict = Verdict::kLeftUnicode;
    report.reason = "left unchanged: its texts are Unicode (UTF-8), written by a CAD program of 2007 or later";
    return;
  }
  if (!options.code_page || options.force) return;
  const bool lw = options.code_page_direction == "lw";
  const std::string target = lw ? "ansi_1250" : "dos852";
  const std::string source = lw ? "dos852" : "ansi_1250";
  const std::string page = lw ? "CP1250" : "Latin II";
  const std::uint64_t on_target = lw ? evidence.cp1250_letters : evidence.latin2_letters;
  const std::uint64_t on_source = lw ? evidence.latin2_letters : evidence.cp1250_letters;
  std::string why;
  if (Lower(evidence.code_page) == target) {
    why = "$DWGCODEPAGE is " + evidence.code_page;
  } else if (Lower(evidence.code_page) != source && on_target >= 10 && on_source * 10 <= on_target) {
    why = std::to_string(on_target) + " of its " + std::to_string(on_target + on_source) +
          " Czech and Slovak letters are at their " + page + " codes";
  }
  if (why.empty()) return;
  report.verdict = Verdict::kLeftAlreadyConverted;
  report.reason = "left unchanged: it looks already converted to " + page + " (" + why + ")";
}

std::string MapEvery(const std::string& direction, const std::string& text) {
  std::string output;
  for (const char c : text) output += MapChar(direction, static_cast<unsigned char>(c));
  return output;
}

std::uint64_t CountUnmappable(const std::string& direction, const std::string& text) {
  std::uint64_t count = 0;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    if (code >= 0x80 && !LookupChar(direction, code).has_entry) ++count;
  }
  return count;
}

// The text conversion with what it resolved: the "%%" codes, and those of them that stood
// for a character without an equivalent.
struct TextResult {
  std::string text;
  std::uint64_t codes = 0;
  std::uint64_t unmappable_codes = 0;
};

TextResult ConvertTextCounting(const std::string& direction, const std::string& text) {
  if (direction != "lw") return {MapEvery(direction, text)};
  TextResult result;
  std::string& output = result.text;
  std::string input = text;
  while (!input.empty()) {
    const std::size_t percents = input.find("%%");
    const std::size_t plain = percents == std::string::npos ? input.size() : percents;
    output += MapEvery(direction, input.substr(0, plain));
    input.erase(0, plain);
    while (input.rfind("%%%", 0) == 0) {
      output += '%';
      input.erase(0, 1);
    }
    if (input.size() < 3) {
      output += input;
      input.clear();
      continue;
    }
    std::string digits;
    while (digits.size() < 4 && input.size() >= 3 && IsDigit(input[2])) {
      digits += input[2];
      input.erase(2, 1);
    }
    if (!digits.empty()) {
      const auto code = static_cast<unsigned char>(std::stoi(digits) % 256);
      output += MapChar(direction, code);
      ++result.codes;
      result.unmappable_codes += CountUnmappable(direction, std::string(1, static_cast<char>(code)));
    } else {
      output += "%%";
    }
    input.erase(0, 2);
    if (output.size() >= 2 && output.compare(output.size() - 2, 2, "%%") == 0 && !input.empty() &&
        input[0] == 'c') {
      output.erase(output.size() - 2);
      input.erase(0, 1);
      output += static_cast<char>(0xDD);
      ++result.codes;
    }
  }
  return result;
}

// Whether a colour value's number was translated, only written differently, or neither.
void CountColor(const std::string& direction, const std::string& value, const std::string& written,
                ConversionReport& report) {
  long long number = 0;
  if (!ParseColor(value, number)) return;
  const long long magnitude = number < 0 ? -number : number;
  if (magnitude <= 2147483647LL && ConvertColor(direction, static_cast<std::int32_t>(magnitude)) != magnitude) {
    ++report.colors_changed;
  } else if (written != value) {
    ++report.values_reformatted;
  }
}

}  // namespace

std::string ConvertText(const std::string& direction, const std::string& text) {
  return ConvertTextCounting(direction, text).text;
}

std::string RewriteColor(const std::string& direction, const std::string& value) {
  long long number = 0;
  if (!ParseColor(value, number)) return value;
  const long long magnitude = number < 0 ? -number : number;
  const long long translated =
      magnitude > 2147483647LL ? magnitude : ConvertColor(direction, static_cast<std::int32_t>(magnitude));
  return (number < 0 ? "-" : "") + std::to_string(translated);
}

PassResult ConvertPass(const std::string& input, const ConversionOptions& options) {
  PassResult result;
  ConversionReport& report = result.report;
  // The text ends at the first Ctrl-Z; only further Ctrl-Z bytes may follow it.
  const std::size_t end_mark = input.find('\x1a');
  const std::size_t end = end_mark == std::string::npos ? input.size() : end_mark;
  const bool data_after_end_mark =
      end_mark != std::string::npos && input.find_first_not_of('\x1a', end_mark) != std::string::npos;

  // The first line end decides whether a lone LF ends lines.
  const std::size_t first_end = input.find_first_of("\r\n");
  const bool lf_ends_lines = first_end < end && input[first_end] == '\n';
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < end) {
    std::size_t stop = pos;
    while (stop < end && input[stop] != '\r' && !(lf_ends_lines && input[stop] == '\n')) ++stop;
    Line line{input.substr(pos, stop - pos), std::min(stop + 1, input.size())};
    pos = stop;
    if (pos < end) {
      const char terminator = input[pos];
      ++pos;
      if (terminator == '\r' && pos < input.size()) {
        line.looked_end = pos + 1;
        if (pos < end && input[pos] == '\n') ++pos;
      }
    }
    lines.push_back(line);
  }

  const LetterCodes letters = CzechAndSlovakLetters();
  const std::string& direction = options.code_page_direction;
  const std::string target = direction == "lw" ? "ANSI_1250" : "DOS852";
  Evidence evidence;
  enum class Variable { kNone, kVersion, kCodePage } variable = Variable::kNone;
  const std::uint64_t total_blocks = input.size() / 128;
  std::size_t looked_end = 0;
  const auto looked_at = [&](std::size_t offset) { looked_end = std::max(looked_end, offset); };
  for (std::size_t i = 0; i < lines.size();) {
    const Line& code_line = lines[i++];
    looked_at(code_line.looked_end);
    result.output += code_line.text + "\r\n";
    const int code = GroupCodeNumber(code_line.text);
    const Variable value_of = variable;
    variable = Variable::kNone;
    const bool has_value = i < lines.size();
    // The end-of-input test looks at the byte after the code line, when there is one.
    if (!has_value && pos < input.size()) looked_at(pos + 1);
    const std::string value = has_value ? lines[i].text : "";
    if (has_value) looked_at(lines[i++].looked_end);
    const bool text = code == 1 || (options.all_text && (code == 3 || IsNameCode(code)));
    if (code == 9 && has_value) {
      result.output += value + "\r\n";
      const std::string name = ShortTrimmed(value);
      if (name == "$ACADVER") variable = Variable::kVersion;
      if (name == "$DWGCODEPAGE") variable = Variable::kCodePage;
    } else if (value_of == Variable::kCodePage && code == 3 && has_value) {
      evidence.code_page = ShortTrimmed(value);
      if (options.code_page && !options.keep_header) {
        result.output += target + "\r\n";
        report.header_updated = report.header_updated || value != target;
      } else {
        result.output += value + "\r\n";
      }
    } else if (text && (options.code_page || has_value)) {
      evidence.NoteText(value, letters);
      std::string written = value;
      if (options.code_page) {
        const TextResult converted = IsNameCode(code) ? TextResult{MapEvery(direction, value)}
                                                      : ConvertTextCounting(direction, value);
        written = converted.text;
        report.control_codes_resolved += converted.codes;
        if (written != value) ++report.texts_changed;
        const std::uint64_t unmappable = CountUnmappable(direction, value) + converted.unmappable_codes;
        if (unmappable > 0) {
          report.unmappable_characters += unmappable;
          // The value is line i, counted from 1.
          if (report.unmappable_lines.size() < kMaxUnmappableLines) report.unmappable_lines.push_back(i);
        }
      }
      result.output += written + "\r\n";
      const std::string version = ShortTrimmed(value);
      if (value_of == Variable::kVersion && version.size() == 6 && Lower(version.substr(0, 2)) == "ac" &&
          version.find_first_not_of("0123456789", 2) == std::string::npos && std::stoi(version.substr(2)) >= 1021) {
        evidence.modern_version = true;
        break;
      }
    } else if (code == 62 && options.color) {
      const std::string written = RewriteColor(options.color_direction, value);
      CountColor(options.color_direction, value, written, report);
      result.output += (has_value ? written : "0") + "\r\n";
    } else if (has_value) {
      result.output += value + "\r\n";
    }
    if (total_blocks > 0) {
      const std::uint64_t fetched =
          std::min<std::uint64_t>(total_blocks, (looked_end + 127) / 128);
      // One correctly rounded division: an exact half stays exact and goes to the even side.
      const double percent = static_cast<double>(fetched * 100) / static_cast<double>(total_blocks);
      result.progress.push_back(static_cast<int>(std::nearbyint(percent)));
    }
  }
  Judge(evidence, options, report);
  result.data_after_end_mark = data_after_end_mark && report.verdict == Verdict::kConverted;
  if (report.verdict != Verdict::kConverted) result.output.clear();
  return result;
}

std::vector<int> ReportedProgress(const PassResult& result) {
  std::vector<int> reported;
  for (const int percent : result.progress) {
    if (reported.empty() || reported.back() != percent) reported.push_back(percent);
  }
  return reported;
}

}  // namespace kalvoro::reference
