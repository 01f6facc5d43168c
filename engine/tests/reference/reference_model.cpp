/*
 * Models a whole conversion pass over a drawing held in one string, so that its results can be
 * compared with the engine's. ConvertPass cuts the input into lines, then walks them twice as
 * pairs of a code line and a value line: the first reading gathers votes and header facts in a
 * DrawingCheck, whose Judge gives the plan, and the second writes output, counts and percentages
 * by that plan. Both readings share one loop body, so a change to it can affect the verdict as
 * well as the output. Texts go through ConvertTextCounting or MapEvery, colours through
 * RewriteColor.
 */
#include "reference_model.h"

#include <algorithm>
#include <cmath>

#include "kalvoro/charset.h"
#include "kalvoro/color.h"
#include "drawing_check.h"
#include "text_vote.h"

namespace kalvoro::reference {
namespace {

// The table entry comes first, so it can replace an ASCII character too. Without an entry ASCII
// stays as it is and a byte from 0x80 up becomes a space. One byte in gives one byte out.
char MapChar(const std::string& direction, unsigned char c, CharTables tables) {
  const CharLookup lookup = LookupChar(direction, c, tables);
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
    // Parsing ends at the first character that is no digit and keeps the number so far: "12ab"
    // gives 12, and a text without digits gives 0.
    if (digit < 0) {
      stopped = true;
      break;
    }
    magnitude = magnitude * (hex ? 16 : 10) + digit;
  }
  if (hex) {
    if (magnitude > 4294967295.0L) return false;
    // Hex values are taken as 32 bits and wrap to signed: $FFFFFFFF becomes -1.
    number = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude));
    return true;
  }
  // The minus sign counts only if the digits run to the end of the text: "-5" gives -5, but "-5 "
  // with a space after it gives 5.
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
  std::size_t next = 0;  // where reading goes on after it
};

// The number of a code line that is written as a plain number, or -1.
int GroupCodeNumber(const std::string& line) {
  const std::string code = Trim(line);
  // Only the plain spelling counts: " 62" gives 62, "062" gives -1. The limit of four characters
  // also keeps std::stoi below from overflowing.
  if (code.empty() || code.size() > 4 || (code[0] == '0' && code.size() > 1)) return -1;
  for (const char c : code) {
    if (!IsDigit(c)) return -1;
  }
  return std::stoi(code);
}

// ConvertPass converts the values of these codes only when all_text is set, and then byte by byte,
// leaving "%%" codes in them unresolved.
bool IsNameCode(int code) {
  for (const int name : {2, 4, 6, 7, 8, 999, 1000, 1001, 1003}) {
    if (code == name) return true;
  }
  return (code >= 300 && code <= 309) || (code >= 410 && code <= 419) || (code >= 430 && code <= 439) ||
         (code >= 470 && code <= 479);
}

// The first 32 bytes of a value without the spaces around them; empty for a longer value.
std::string ShortTrimmed(const std::string& value) { return value.size() > 32 ? "" : Trim(value); }

std::string MapEvery(const std::string& direction, const std::string& text, CharTables tables) {
  std::string output;
  for (const char c : text) output += MapChar(direction, static_cast<unsigned char>(c), tables);
  return output;
}

std::uint64_t CountUnmappable(const std::string& direction, const std::string& text, CharTables tables) {
  std::uint64_t count = 0;
  for (const char c : text) {
    const auto code = static_cast<unsigned char>(c);
    // These are the bytes that MapChar replaces with a space.
    if (code >= 0x80 && !LookupChar(direction, code, tables).has_entry) ++count;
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

// The complete tables leave "%%c" as it is written.
TextResult ConvertTextCounting(const std::string& direction, const std::string& text, CharTables tables) {
  if (direction != "lw") return {MapEvery(direction, text, tables)};
  TextResult result;
  std::string& output = result.text;
  std::string input = text;
  // Each round moves the plain text before the next "%%" to the output and then deals with that
  // one code, so the input shrinks until it is empty.
  while (!input.empty()) {
    const std::size_t percents = input.find("%%");
    const std::size_t plain = percents == std::string::npos ? input.size() : percents;
    output += MapEvery(direction, input.substr(0, plain), tables);
    input.erase(0, plain);
    // In a longer run of percent signs only the last two can open a code: "%%%065" gives a "%" and
    // then the character 65.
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
    // Takes up to four digits out from behind the "%%", which itself stays in front until the
    // erase after this block. "%%1234" gives 1234 % 256 = 210.
    while (digits.size() < 4 && input.size() >= 3 && IsDigit(input[2])) {
      digits += input[2];
      input.erase(2, 1);
    }
    if (!digits.empty()) {
      const auto code = static_cast<unsigned char>(std::stoi(digits) % 256);
      output += MapChar(direction, code, tables);
      ++result.codes;
      result.unmappable_codes += CountUnmappable(direction, std::string(1, static_cast<char>(code)), tables);
    } else {
      output += "%%";
    }
    input.erase(0, 2);
    // Looks at the end of the output, not at the input, so percent signs that came from resolved
    // codes count as well as literal ones. Both are taken back and 0xDD is written in their place.
    if (tables == CharTables::kClassic && output.size() >= 2 && output.compare(output.size() - 2, 2, "%%") == 0 && !input.empty() &&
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
  // The lowest number, -2147483648, has a magnitude that does not fit a signed 32-bit argument, so
  // it is not translated.
  if (magnitude <= 2147483647LL && ConvertColor(direction, static_cast<std::int32_t>(magnitude)) != magnitude) {
    ++report.colors_changed;
  } else if (written != value) {
    // For example " 7" written as "7", when 7 translates to itself.
    ++report.values_reformatted;
  }
}

}  // namespace

std::string ConvertText(const std::string& direction, const std::string& text, CharTables tables) {
  return ConvertTextCounting(direction, text, tables).text;
}

std::string RewriteColor(const std::string& direction, const std::string& value) {
  long long number = 0;
  if (!ParseColor(value, number)) return value;
  const long long magnitude = number < 0 ? -number : number;
  const long long translated =
      magnitude > 2147483647LL ? magnitude : ConvertColor(direction, static_cast<std::int32_t>(magnitude));
  // The sign comes from the parsed number, not from the text, so "-0" is written without one.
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
  // False when no line end comes before the end mark, as first_end is then npos or lies past it.
  // If a CR comes first, a later lone LF stays inside its line's text.
  const bool lf_ends_lines = first_end < end && input[first_end] == '\n';
  std::vector<Line> lines;
  std::size_t pos = 0;
  while (pos < end) {
    std::size_t stop = pos;
    while (stop < end && input[stop] != '\r' && !(lf_ends_lines && input[stop] == '\n')) ++stop;
    // Counts the byte that stopped the line, be it a terminator or the Ctrl-Z, unless the input
    // ends there.
    Line line{input.substr(pos, stop - pos), std::min(stop + 1, input.size())};
    pos = stop;
    if (pos < end) {
      const char terminator = input[pos];
      ++pos;
      if (terminator == '\r' && pos < input.size()) {
        // After a CR the next byte has to be read to see whether it is an LF, even when it turns
        // out to be the end mark. An input of "0\r\n" gives looked_end 3 and next 3.
        line.looked_end = pos + 1;
        if (pos < end && input[pos] == '\n') ++pos;
      }
    }
    line.next = pos;
    lines.push_back(line);
  }

  const std::string& direction = options.code_page_direction;
  const std::string target = direction == "lw" ? "ANSI_1250" : "DOS852";
  const Vote source_page = direction == "lw" ? Vote::kLatin2 : Vote::kCp1250;
  const Vote target_page = direction == "lw" ? Vote::kCp1250 : Vote::kLatin2;
  // What the previous pair named. It gives the next pair its meaning and lasts for that pair
  // alone.
  enum class Variable { kNone, kVersion, kCodePage, kSectionName };
  // Only whole blocks count, so an input under 128 bytes reports no progress at all.
  const std::uint64_t total_blocks = input.size() / 128;

  // The drawing is read twice: once to judge it from its header and the votes of all its
  // texts, once to convert it as the verdict plans.
  DrawingCheck check;
  // The first reading runs with this default plan. Its output and counts are thrown away, so what
  // matters then is what reaches check.
  DrawingPlan plan;
  for (const bool judging : {true, false}) {
    Variable variable = Variable::kNone;
    std::uint64_t declared_lines = 0;
    // A place for $DWGCODEPAGE after the line that reading left off at `after`.
    const auto at_place = [&](DeclarationPlace place, std::size_t after) {
      check.NotePlace(place, after);
      // The offset singles out one place when the same kind comes up again, as it does at every
      // further SECTION.
      if (judging || place != plan.declare_at || after != plan.declare_after) return;
      const std::string declaration = DeclarationLines(place, target);
      result.output += declaration;
      // Kept so that the line numbers in unmappable_lines fit the output, which is longer than the
      // input by these lines.
      declared_lines += static_cast<std::uint64_t>(std::count(declaration.begin(), declaration.end(), '\n'));
      report.header_declared = true;
    };
    std::size_t looked_end = 0;
    const auto looked_at = [&](std::size_t offset) { looked_end = std::max(looked_end, offset); };
    for (std::size_t i = 0; i < lines.size();) {
      const Line& code_line = lines[i++];
      looked_at(code_line.looked_end);
      // Output lines end in CR LF, whatever ended them in the input.
      result.output += code_line.text + "\r\n";
      const int code = GroupCodeNumber(code_line.text);
      const Variable value_of = variable;
      variable = Variable::kNone;
      const bool has_value = i < lines.size();
      // The end-of-input test looks at the byte after the code line, when there is one.
      if (!has_value && pos < input.size()) looked_at(pos + 1);
      const std::string value = has_value ? lines[i].text : "";
      if (has_value) looked_at(lines[i++].looked_end);
      const std::size_t read_to = lines[i - 1].next;
      const bool is_text = code == 1 || code == 3 || IsNameCode(code);
      const bool converted = code == 1 || (options.all_text && is_text);
      if (code == 9 && has_value) {
        result.output += value + "\r\n";
        const std::string name = ShortTrimmed(value);
        if (name == "$ACADVER") variable = Variable::kVersion;
        if (name == "$DWGCODEPAGE") {
          variable = Variable::kCodePage;
          check.NoteCodePageNamed();
        }
      } else if (code == 0 && has_value) {
        result.output += value + "\r\n";
        if (ShortTrimmed(value) == "SECTION") {
          variable = Variable::kSectionName;
          at_place(DeclarationPlace::kFirstSection, read_to);
        }
      } else if (value_of == Variable::kCodePage && code == 3 && has_value) {
        check.NoteCodePage(ShortTrimmed(value));
        if (plan.header) {
          result.output += target + "\r\n";
          report.header_updated = report.header_updated || value != target;
        } else {
          result.output += value + "\r\n";
        }
      } else if (is_text && (has_value || (converted && options.code_page))) {
        // A missing last value gets here as an empty string, and only for a code that is to be
        // converted; it is then written as an empty line.
        const TextVote vote = VoteOf(value);
        if (judging) check.NoteText(vote, converted && options.code_page);
        bool converts = false;
        if (converted && options.code_page && !vote.beyond_ascii) {
          // Pure ASCII holds no bytes to vote with, yet its "%%" codes may still stand for other
          // characters, so one flag of the plan decides for all such texts.
          converts = plan.neither;
        } else if (converted && options.code_page) {
          converts = plan.Converts(vote.vote, source_page, target_page);
          if (vote.vote == target_page && !converts) ++report.texts_left_in_target;
          if (vote.vote != source_page && vote.vote != target_page) ++report.texts_without_evidence;
        } else if (vote.beyond_ascii && vote.vote == source_page && options.code_page) {
          ++report.texts_left_in_source;
        }
        std::string written = value;
        if (converts) {
          const CharTables tables = options.char_tables;
          const TextResult result_text = IsNameCode(code) ? TextResult{MapEvery(direction, value, tables)}
                                                          : ConvertTextCounting(direction, value, tables);
          written = result_text.text;
          report.control_codes_resolved += result_text.codes;
          if (written != value) ++report.texts_changed;
          const std::uint64_t unmappable = CountUnmappable(direction, value, tables) + result_text.unmappable_codes;
          if (unmappable > 0) {
            report.unmappable_characters += unmappable;
            // The value is line i, counted from 1.
            if (report.unmappable_lines.size() < kMaxUnmappableLines) {
              report.unmappable_lines.push_back(i + declared_lines);
            }
          }
        }
        result.output += written + "\r\n";
        if (value_of == Variable::kSectionName && code == 2 && ShortTrimmed(value) == "HEADER") {
          at_place(DeclarationPlace::kHeaderStart, read_to);
        }
        if (value_of == Variable::kVersion) at_place(DeclarationPlace::kAfterVersion, read_to);
        // The value is already written and noted at this point, and NoteVersion runs even without
        // code_page. If it returns true and code_page is set, the reading stops here; in the first
        // reading, Judge then works from what was noted so far.
        if (value_of == Variable::kVersion && check.NoteVersion(ShortTrimmed(value)) && options.code_page) break;
      } else if (code == 62 && plan.colors) {
        const std::string written = RewriteColor(options.color_direction, value);
        CountColor(options.color_direction, value, written, report);
        result.output += (has_value ? written : "0") + "\r\n";
      } else if (has_value) {
        result.output += value + "\r\n";
      }
      if (total_blocks > 0 && !judging) {
        // A started block counts as fetched: looked_end 129 gives (129 + 127) / 128 = 2. The cap
        // keeps a partial last block from going past 100 percent.
        const std::uint64_t fetched = std::min<std::uint64_t>(total_blocks, (looked_end + 127) / 128);
        // One correctly rounded division: an exact half stays exact and goes to the even side.
        const double percent = static_cast<double>(fetched * 100) / static_cast<double>(total_blocks);
        result.progress.push_back(static_cast<int>(std::nearbyint(percent)));
      }
    }
    if (!judging) break;
    // Only the verdict is kept of the first reading.
    result.output.clear();
    report = ConversionReport{};
    plan = check.Judge(options, report);
    // report refers to result.report, so the caller receives the verdict this way, with output and
    // progress empty.
    if (report.verdict != Verdict::kConverted) return result;
    const ConversionReport verdict = report;
    report = ConversionReport{};
    // The counts of the second reading start from zero; only the note is carried over.
    report.note = verdict.note;
  }
  result.data_after_end_mark = data_after_end_mark;
  return result;
}

std::vector<int> ReportedProgress(const PassResult& result) {
  std::vector<int> reported;
  for (const int percent : result.progress) {
    // Compares with the last kept value only: {12, 12, 25} becomes {12, 25}.
    if (reported.empty() || reported.back() != percent) reported.push_back(percent);
  }
  return reported;
}

}  // namespace kalvoro::reference
