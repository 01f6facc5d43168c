#include "usage_text.h"

#include <string_view>

#include "option_table.h"

namespace kalvoro::cli {
namespace {

constexpr std::string_view kHead =
    "Usage: kalvoro-cli [OPTIONS] FILE...\n"
    "       kalvoro-cli [OPTIONS] --files-from=LIST [-0]\n"
    "       kalvoro-cli --restore [-r] [-n] [-v|-q] [--json] FILE...\n"
    "Converts ASCII DXF drawings in place: text values between code page 852 (Latin II)\n"
    "and CP1250, colour numbers between the SPIRIT and AutoCAD numberings.\n"
    "\n";

constexpr std::string_view kTail =
    "\n"
    "A FILE of - reads standard input and writes the converted text to standard output.\n"
    "Each text is converted by the code page its words read as. Drawings of AutoCAD 2007\n"
    "or later (UTF-8), drawings that look already converted, the conversions of their\n"
    "own NAME.old and drawings whose conversion would change no byte are left unchanged\n"
    "(not rewritten, their dates and backups kept), with the reason printed.\n"
    "Exit status: 0 all files converted or left unchanged, 1 some failed, 2 usage error.\n";

// The column where the help of each option begins.
constexpr std::size_t kHelpColumn = 28;

// "  -c, --codepage=DIRECTION", or "      --backup" for an option without a short name; another
// spelling of the row above goes without the short name, which that row shows.
std::string OptionNames(const OptionRow& row) {
  const bool short_name = HasShortName(row) && !row.help.empty();
  std::string names = short_name ? std::string("  -") + static_cast<char>(row.id) + ", " : "      ";
  names += "--" + std::string(row.long_name);
  if (!row.argument.empty()) names += "=" + std::string(row.argument);
  return names;
}

// Puts `help` beside `names`, or on a line of its own where the names reach its column.
void AppendLine(std::string& text, std::string names, std::string_view help) {
  if (!help.empty() && names.size() + 2 > kHelpColumn) {
    text += names + "\n";
    names.clear();
  }
  if (!help.empty()) names.resize(kHelpColumn, ' ');
  text += names;
  text += help;
  text += '\n';
}

}  // namespace

std::string UsageText() {
  std::string text(kHead);
  const std::span<const OptionRow> rows = OptionRows();
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // The row's spellings take one line each, its help lines run beside them.
    std::size_t spellings = 1;
    while (i + spellings < rows.size() && rows[i + spellings].help.empty()) ++spellings;
    std::string_view help = rows[i].help;
    for (std::size_t line = 0; line < spellings || !help.empty(); ++line) {
      const std::size_t end = help.find('\n');
      const std::string_view help_line = help.substr(0, end);
      help = end == std::string_view::npos ? std::string_view() : help.substr(end + 1);
      AppendLine(text, line < spellings ? OptionNames(rows[i + line]) : "", help_line);
    }
    i += spellings - 1;
  }
  text += kTail;
  return text;
}

}  // namespace kalvoro::cli
