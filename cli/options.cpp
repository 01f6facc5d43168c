#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <iterator>
#include <string_view>
#include <vector>

namespace kalvoro::cli {
namespace {

constexpr std::string_view kUsage =
    "Usage: kalvoro-cli [OPTIONS] FILE...\n"
    "       kalvoro-cli [OPTIONS] --files-from=LIST [-0]\n"
    "       kalvoro-cli --restore [-r] [-n] [-v|-q] [--json] FILE...\n"
    "Converts ASCII DXF drawings in place: text values between code page 852 (Latin II)\n"
    "and CP1250, colour numbers between the SPIRIT and AutoCAD numberings.\n"
    "\n"
    "  -c, --codepage=DIRECTION  text values: 852:1250 (or lw) Latin II -> CP1250\n"
    "                            (default), 1250:852 (or wl) CP1250 -> Latin II,\n"
    "                            off leaves them\n"
    "  -k, --colors=DIRECTION    colours: spirit:autocad (or sa) SPIRIT -> AutoCAD\n"
    "      --colours=...         (default), autocad:spirit (or as) AutoCAD -> SPIRIT,\n"
    "                            off leaves them\n"
    "      --backup              keep each original as NAME.old (default)\n"
    "      --no-backup           keep no backup\n"
    "  -p, --keep-date           a converted drawing keeps its modification time\n"
    "  -r, --recursive           a directory means every *.dxf below it\n"
    "  -j, --jobs=N              convert up to N files at once (default: the number\n"
    "                            of processors); files of one folder one after another\n"
    "  -n, --dry-run             report what a real run would do, but write nothing\n"
    "      --force               convert every text, even of a drawing that looks\n"
    "                            already converted or of an older one in UTF-8\n"
    "      --keep-header         leave $DWGCODEPAGE as it is (by default it is set to\n"
    "                            ANSI_1250 with lw, DOS852 with wl, where present)\n"
    "      --all-text            convert names (layers, blocks, styles) and the other\n"
    "                            text values too, not only group code 1 (default)\n"
    "      --group-1-only        convert only the text values of group code 1, as the\n"
    "                            window does\n"
    "      --declare-code-page   add $DWGCODEPAGE, naming the target code page, to a\n"
    "                            drawing that has none\n"
    "      --json                print one JSON object per file on standard output\n"
    "      --files-from=LIST     convert the files named in LIST, one a line (- for stdin)\n"
    "  -0, --null                names in LIST end with NUL instead of newline\n"
    "      --numeric-progress    print each new percentage on its own line on stderr,\n"
    "                            one for the whole batch over several files\n"
    "      --restore             put back each drawing's original (FILE is the drawing\n"
    "                            or its NAME.old): the kept copy of an interrupted\n"
    "                            rewrite, else NAME.old, which stays; with -r, every\n"
    "                            drawing below that has one\n"
    "  -v, --verbose             print what changed in each file, and a summary\n"
    "  -q, --quiet               print nothing but errors\n"
    "  -h, --help                show this help and exit\n"
    "  -V, --version             show the version and exit\n"
    "\n"
    "A FILE of - reads standard input and writes the converted text to standard output.\n"
    "Each text is converted by the code page its words read as. Drawings of AutoCAD 2007\n"
    "or later (UTF-8), drawings that look already converted, the conversions of their\n"
    "own NAME.old and drawings whose conversion would change no byte are left unchanged\n"
    "(not rewritten, their dates and backups kept), with the reason printed.\n"
    "Exit status: 0 all files converted or left unchanged, 1 some failed, 2 usage error.\n";

enum LongOnly {
  kBackup = 256, kNoBackup, kNumericProgress, kJson, kFilesFrom, kForce, kKeepHeader, kAllText, kGroupOneOnly,
  kDeclareCodePage, kRestore
};

const option kLongOptions[] = {
    {"codepage", required_argument, nullptr, 'c'},
    {"colors", required_argument, nullptr, 'k'},
    {"colours", required_argument, nullptr, 'k'},
    {"backup", no_argument, nullptr, kBackup},
    {"no-backup", no_argument, nullptr, kNoBackup},
    {"keep-date", no_argument, nullptr, 'p'},
    {"recursive", no_argument, nullptr, 'r'},
    {"jobs", required_argument, nullptr, 'j'},
    {"dry-run", no_argument, nullptr, 'n'},
    {"force", no_argument, nullptr, kForce},
    {"keep-header", no_argument, nullptr, kKeepHeader},
    {"all-text", no_argument, nullptr, kAllText},
    {"group-1-only", no_argument, nullptr, kGroupOneOnly},
    {"declare-code-page", no_argument, nullptr, kDeclareCodePage},
    {"json", no_argument, nullptr, kJson},
    {"files-from", required_argument, nullptr, kFilesFrom},
    {"null", no_argument, nullptr, '0'},
    {"numeric-progress", no_argument, nullptr, kNumericProgress},
    {"restore", no_argument, nullptr, kRestore},
    {"verbose", no_argument, nullptr, 'v'},
    {"quiet", no_argument, nullptr, 'q'},
    {"help", no_argument, nullptr, 'h'},
    {"version", no_argument, nullptr, 'V'},
    {nullptr, 0, nullptr, 0},
};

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
  for (const option* candidate = kLongOptions; candidate->name != nullptr; ++candidate) {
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
  constexpr int kConversionOptions[] = {'c', 'k', kBackup, kNoBackup, 'p', kForce, kKeepHeader, kAllText,
                                        kGroupOneOnly, kDeclareCodePage};
  if (std::find(std::begin(kConversionOptions), std::end(kConversionOptions), value) == std::end(kConversionOptions)) {
    return "";
  }
  for (const option* known = kLongOptions; known->name != nullptr; ++known) {
    if (known->val == value) return "--" + std::string(known->name);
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
  std::string conversion_option;  // the first option given that says how to convert
  optind = 1;
  opterr = 0;
  for (;;) {
    const int option = getopt_long(argc, argv, ":c:k:j:prnvqhV0", kLongOptions, nullptr);
    if (option == -1) break;
    if (conversion_option.empty()) conversion_option = ConversionOptionOf(option);
    switch (option) {
      case 'c':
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
      case kBackup: options.conversion.backup = true; break;
      case kNoBackup: options.conversion.backup = false; break;
      case 'p': options.conversion.keep_date = true; break;
      case 'r': options.recursive = true; break;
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
      case 'h': return ParsedCommandLine{std::nullopt, std::string(kUsage), false};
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
  for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[i]);
  if (const std::string conflict = Conflict(options); !conflict.empty()) return UsageError(conflict);
  if (const std::string conflict = RestoreConflict(options, conversion_option); !conflict.empty()) {
    return UsageError(conflict);
  }
  return ParsedCommandLine{options, "", false};
}

}  // namespace kalvoro::cli
