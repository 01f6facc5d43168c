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

}  // namespace

std::string ConvertText(const std::string& direction, const std::string& text) {
  std::string output;
  if (direction != "lw") {
    for (const char c : text) output += MapChar(direction, static_cast<unsigned char>(c));
    return output;
  }
  std::string input = text;
  while (!input.empty()) {
    const std::size_t percents = input.find("%%");
    const std::size_t plain = percents == std::string::npos ? input.size() : percents;
    for (std::size_t i = 0; i < plain; ++i) output += MapChar(direction, static_cast<unsigned char>(input[i]));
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
      output += MapChar(direction, static_cast<unsigned char>(std::stoi(digits) % 256));
    } else {
      output += "%%";
    }
    input.erase(0, 2);
    if (output.size() >= 2 && output.compare(output.size() - 2, 2, "%%") == 0 && !input.empty() &&
        input[0] == 'c') {
      output.erase(output.size() - 2);
      input.erase(0, 1);
      output += static_cast<char>(0xDD);
    }
  }
  return output;
}

std::string RewriteColor(const std::string& direction, const std::string& value) {
  long long number = 0;
  if (!ParseColor(value, number)) return value;
  if (number < 0) return std::to_string(-number);
  return std::to_string(ConvertColor(direction, static_cast<std::int32_t>(number)));
}

PassResult ConvertPass(const std::string& input, const ConversionOptions& options) {
  PassResult result;
  // The text ends at the first Ctrl-Z; only further Ctrl-Z bytes may follow it.
  const std::size_t end_mark = input.find('\x1a');
  const std::size_t end = end_mark == std::string::npos ? input.size() : end_mark;
  if (end_mark != std::string::npos &&
      input.find_first_not_of('\x1a', end_mark) != std::string::npos) {
    result.data_after_end_mark = true;
  }

  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < end) {
    std::size_t stop = pos;
    while (stop < end && input[stop] != '\r' && input[stop] != '\n') ++stop;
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

  const std::uint64_t total_blocks = input.size() / 128;
  std::size_t looked_end = 0;
  const auto looked_at = [&](std::size_t offset) { looked_end = std::max(looked_end, offset); };
  for (std::size_t i = 0; i < lines.size();) {
    const Line& code_line = lines[i++];
    looked_at(code_line.looked_end);
    result.output += code_line.text + "\r\n";
    const std::string code = Trim(code_line.text);
    const bool text = code == "1" && options.code_page;
    const bool color = code == "62" && options.color;
    // The end-of-input test looks at the byte after the code line, when there is one.
    if (i == lines.size() && pos < input.size()) looked_at(pos + 1);
    if (i < lines.size()) {
      const Line& value_line = lines[i++];
      looked_at(value_line.looked_end);
      std::string value = value_line.text;
      if (text) value = ConvertText(options.code_page_direction, value);
      if (color) value = RewriteColor(options.color_direction, value);
      result.output += value + "\r\n";
    } else if (text) {
      result.output += "\r\n";
    } else if (color) {
      result.output += "0\r\n";
    }
    if (total_blocks > 0) {
      const std::uint64_t fetched =
          std::min<std::uint64_t>(total_blocks, (looked_end + 127) / 128);
      // One correctly rounded division: an exact half stays exact and goes to the even side.
      const double percent = static_cast<double>(fetched * 100) / static_cast<double>(total_blocks);
      result.progress.push_back(static_cast<int>(std::nearbyint(percent)));
    }
  }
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
