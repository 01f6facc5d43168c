#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <vector>

#include "option_table.h"
#include "usage_text.h"

namespace kalvoro::cli {
namespace {

// getopt_long's table of long options, made from the option table and ended by a zero row.
std::vector<option> LongOptions() {
  std::vector<option> options;
  for (const OptionRow& row : OptionRows()) {
    // The names are string literals, so each ends with the NUL getopt looks for.
    options.push_back({row.long_name.data(), row.argument.empty() ? no_argument : required_argument, nullptr, row.id});
  }
  options.push_back({nullptr, 0, nullptr, 0});
  return options;
}

// getopt_long's short options: ':' first, so that a missing value is told from an unknown
// option, then each short letter, followed by ':' where it takes a value.
std::string ShortOptions() {
  std::string letters = ":";
  for (const OptionRow& row : OptionRows()) {
    if (!HasShortName(row) || letters.find(static_cast<char>(row.id)) != std::string::npos) continue;
    letters += static_cast<char>(row.id);
    if (!row.argument.empty()) letters += ':';
  }
  return letters;
}

const std::vector<option> kLongOptions = LongOptions();
const std::string kShortOptions = ShortOptions();

ParsedCommandLine UsageError(std::string message) {
  ParsedCommandLine result;
  result.usage_error = true;
  result.text = "kalvoro-cli: " + message + "\nTry 'kalvoro-cli --help' for more information.\n";
  return result;
}

// Says what is wrong with the long option `argument` that getopt refused, in the words of
// GNU tools: an abbreviation of several options, a value for an option that takes none,
// or no such option.
ParsedCommandLine LongOptionError(std::string_view argument) {
  const std::string_view name = argument.substr(2, argument.find('=') - 2);
  std::vector<const option*> matches;
  for (const option* candidate = kLongOptions.data(); candidate->name != nullptr; ++candidate) {
    const std::string_view candidate_name = candidate->name;
    if (candidate_name == name) {
      return UsageError("option '--" + std::string(name) + "' doesn't allow an argument");
    }
    // Spellings of one option (--colors, --colours) are not a choice between two.
    const bool same_as_earlier = std::any_of(matches.begin(), matches.end(), [&](const option* match) {
      return match->val == candidate->val;
    });
    if (candidate_name.starts_with(name) && !same_as_earlier) matches.push_back(candidate);
  }
  if (matches.size() > 1) {
    std::string message = "option '--" + std::string(name) + "' is ambiguous; possibilities:";
    for (const option* match : matches) message += " '--" + std::string(match->name) + "'";
    return UsageError(message);
  }
  if (matches.size() == 1) {
    return UsageError("option '--" + std::string(matches.front()->name) + "' doesn't allow an argument");
  }
  return UsageError("unrecognized option '" + std::string(argument) + "'");
}

// A direction by its short code ("lw") and by the name a user reads ("852:1250").
struct Direction {
  std::string_view code, name;
};
constexpr Direction kCodePageDirections[] = {{"lw", "852:1250"}, {"wl", "1250:852"}};
constexpr Direction kColorDirections[] = {{"sa", "spirit:autocad"}, {"as", "autocad:spirit"}};

// Reads a direction of `directions`, by its code or its name, or "off" into a switch and a code.
bool ParseDirection(std::string_view value, const Direction (&directions)[2], bool& enabled, std::string& direction) {
  if (value == "off") {
    enabled = false;
    return true;
  }
  for (const Direction& known : directions) {
    if (value == known.code || value == known.name) {
      enabled = true;
      direction = std::string(known.code);
      return true;
    }
  }
  return false;
}

// A code page named by --from or --to: "852" or "1250", with or without "cp" in any case.
enum class CodePage { kNone, k852, k1250 };

CodePage ParseCodePage(std::string_view value) {
  if (value.size() > 2 && (value[0] == 'c' || value[0] == 'C') && (value[1] == 'p' || value[1] == 'P')) {
    value.remove_prefix(2);
  }
  if (value == "852") return CodePage::k852;
  if (value == "1250") return CodePage::k1250;
  return CodePage::kNone;
}

// The direction that --from and --to name together, or an empty code when they name no
// pair that the tables convert.
std::string_view CodePageDirection(CodePage from, CodePage to) {
  if (from == CodePage::kNone) from = to == CodePage::k852 ? CodePage::k1250 : CodePage::k852;
  if (to == CodePage::kNone) to = from == CodePage::k852 ? CodePage::k1250 : CodePage::k852;
  if (from == CodePage::k852 && to == CodePage::k1250) return "lw";
  if (from == CodePage::k1250 && to == CodePage::k852) return "wl";
  return "";
}

bool ParseJobCount(std::string_view value, unsigned& jobs) {
  unsigned parsed = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  if (error != std::errc() || end != value.data() + value.size() || parsed == 0) return false;
  jobs = parsed;
  return true;
}

// The long name of the option `value` when it says how to convert, which --restore, putting
// originals back, cannot take; an empty text for any other option.
std::string ConversionOptionOf(int value) {
  constexpr int kConversionOptions[] = {'c', kFrom, kTo, kCompleteTables, 'k', kBackup, kNoBackup, 'p', 'o',
                                        kForce, kKeepHeader, kAllText, kGroupOneOnly, kDeclareCodePage};
  if (std::find(std::begin(kConversionOptions), std::end(kConversionOptions), value) == std::end(kConversionOptions)) {
    return "";
  }
  for (const OptionRow& row : OptionRows()) {
    if (row.id == value) return "--" + std::string(row.long_name);
  }
  return "";
}

std::string RestoreConflict(const Options& options, const std::string& conversion_option) {
  if (!options.restore) return "";
  if (!conversion_option.empty()) return "option '--restore' takes no conversion option such as '" + conversion_option + "'";
  if (std::find(options.files.begin(), options.files.end(), "-") != options.files.end()) {
    return "option '--restore' needs files; standard input has no backup";
  }
  return "";
}

// The option combinations that cannot work together.
std::string Conflict(const Options& options) {
  const bool streams = std::find(options.files.begin(), options.files.end(), "-") != options.files.end();
  if (streams && options.files_from == "-") {
    return "standard input cannot carry both the list of names and a drawing";
  }
  if (streams && options.json) return "--json cannot share standard output with the drawing of '-'";
  if (streams && !options.output_dir.empty()) return "--output-dir has no place for the drawing of '-'";
  if (options.null_separated && options.files_from.empty()) return "option '--null' needs --files-from";
  if (options.files.empty() && options.files_from.empty()) return "no FILE given";
  return "";
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
  Options options;
  // Names left in the source code page read wrong in every CAD program once the header
  // names the target, so the command line converts every text unless told otherwise.
  options.conversion.all_text = true;
  options.jobs = ProcessorCores();
  CodePage from = CodePage::kNone;
  CodePage to = CodePage::kNone;
  bool codepage_given = false;
  std::string conversion_option;  // the first option given that says how to convert
  optind = 1;
  opterr = 0;
  for (;;) {
    const int option = getopt_long(argc, argv, kShortOptions.c_str(), kLongOptions.data(), nullptr);
    if (option == -1) break;
    if (conversion_option.empty()) conversion_option = ConversionOptionOf(option);
    switch (option) {
      case 'c':
        codepage_given = true;
        if (!ParseDirection(optarg, kCodePageDirections, options.conversion.code_page,
                            options.conversion.code_page_direction)) {
          return UsageError("invalid code page direction '" + std::string(optarg) + "' (852:1250, 1250:852, lw, wl or off)");
        }
        break;
      case 'k':
        if (!ParseDirection(optarg, kColorDirections, options.conversion.color, options.conversion.color_direction)) {
          return UsageError("invalid colour direction '" + std::string(optarg) +
                            "' (spirit:autocad, autocad:spirit, sa, as or off)");
        }
        break;
      case kFrom:
      case kTo: {
        const CodePage page = ParseCodePage(optarg);
        if (page == CodePage::kNone) {
          return UsageError("unsupported code page '" + std::string(optarg) + "' (CP852, 852, CP1250 or 1250)");
        }
        (option == kFrom ? from : to) = page;
        break;
      }
      case kCompleteTables: options.conversion.char_tables = CharTables::kComplete; break;
      case kBackup: options.conversion.backup = true; break;
      case kNoBackup: options.conversion.backup = false; break;
      case 'p': options.conversion.keep_date = true; break;
      case 'r': options.recursive = true; break;
      case 'o':
        if (*optarg == '\0') return UsageError("option '--output-dir' needs a folder");
        options.output_dir = optarg;
        break;
      case 'j':
        if (!ParseJobCount(optarg, options.jobs)) {
          return UsageError("invalid number of jobs '" + std::string(optarg) + "' (a whole number from 1)");
        }
        break;
      case 'n': options.dry_run = true; break;
      case kJson: options.json = true; break;
      case kFilesFrom: options.files_from = optarg; break;
      case '0': options.null_separated = true; break;
      case kNumericProgress: options.numeric_progress = true; break;
      case kForce: options.conversion.force = true; break;
      case kKeepHeader: options.conversion.keep_header = true; break;
      case kAllText: options.conversion.all_text = true; break;
      case kGroupOneOnly: options.conversion.all_text = false; break;
      case kDeclareCodePage: options.conversion.declare_code_page = true; break;
      case kRestore: options.restore = true; break;
      case 'v': options.verbose = true; break;
      case 'q': options.quiet = true; break;
      case 'h': return ParsedCommandLine{std::nullopt, UsageText(), false};
      case 'V': return ParsedCommandLine{std::nullopt, "kalvoro-cli " KALVORO_VERSION "\n", false};
      case ':': {
        // Some getopt libraries report a value given to an option that takes none here too.
        const std::string_view argument = argv[optind - 1];
        if (argument.starts_with("--") && argument.find('=') != std::string_view::npos) {
          return LongOptionError(argument);
        }
        return UsageError("option '" + std::string(argument) + "' needs a value");
      }
      default: {
        const std::string_view argument = argv[optind - 1];
        if (argument.starts_with("--")) return LongOptionError(argument);
        return UsageError("invalid option -- '" + std::string(1, static_cast<char>(optopt)) +
                          "' (a FILE whose name starts with '-' goes after '--')");
      }
    }
  }
  if (from != CodePage::kNone || to != CodePage::kNone) {
    const std::string_view direction = CodePageDirection(from, to);
    if (direction.empty()) return UsageError("--from and --to name the same code page");
    if (codepage_given && (!options.conversion.code_page || options.conversion.code_page_direction != direction)) {
      return UsageError("--from and --to contradict --codepage");
    }
    options.conversion.code_page = true;
    options.conversion.code_page_direction = std::string(direction);
  }
  for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[i]);
  if (const std::string conflict = Conflict(options); !conflict.empty()) return UsageError(conflict);
  if (const std::string conflict = RestoreConflict(options, conversion_option); !conflict.empty()) {
    return UsageError(conflict);
  }
  return ParsedCommandLine{options, "", false};
}

}  // namespace kalvoro::cli
