#include "options.h"

#include <getopt.h>

#include <algorithm>
#include <charconv>
#include <string_view>

namespace kalvoro::cli {
namespace {

constexpr std::string_view kUsage =
    "Usage: kalvoro-cli [OPTIONS] FILE...\n"
    "Converts ASCII DXF drawings in place: text values between code page 852 (Latin II)\n"
    "and CP1250, colour numbers between the SPIRIT and AutoCAD numberings.\n"
    "\n"
    "  -c, --codepage=lw|wl|off  text values: lw Latin II -> CP1250 (default),\n"
    "                            wl CP1250 -> Latin II, off leaves them\n"
    "  -k, --colors=sa|as|off    colours: sa SPIRIT -> AutoCAD (default),\n"
    "                            as AutoCAD -> SPIRIT, off leaves them\n"
    "      --backup              keep each original as NAME.old (default)\n"
    "      --no-backup           keep no backup\n"
    "  -r, --recursive           a directory means every *.dxf below it\n"
    "  -j, --jobs=N              convert up to N files at once (default: the number\n"
    "                            of processors); files of one folder one after another\n"
    "  -n, --dry-run             convert and report, but write nothing\n"
    "      --numeric-progress    print each new percentage on its own line on stderr\n"
    "  -v, --verbose             print what changed in each file\n"
    "  -q, --quiet               print nothing but errors\n"
    "  -h, --help                show this help and exit\n"
    "      --version             show the version and exit\n"
    "\n"
    "A FILE of - reads standard input and writes the converted text to standard output.\n"
    "Exit status: 0 all files converted, 1 some failed, 2 usage error.\n";

enum LongOnly { kBackup = 256, kNoBackup, kNumericProgress, kVersion };

ParsedCommandLine UsageError(std::string message) {
  ParsedCommandLine result;
  result.usage_error = true;
  result.text = "kalvoro-cli: " + message + "\nTry 'kalvoro-cli --help' for more information.\n";
  return result;
}

// Reads "lw|wl|off" or "sa|as|off" into a switch and a direction.
bool ParseDirection(std::string_view value, std::string_view first, std::string_view second,
                    bool& enabled, std::string& direction) {
  if (value == "off") {
    enabled = false;
    return true;
  }
  if (value != first && value != second) return false;
  enabled = true;
  direction = std::string(value);
  return true;
}

bool ParseJobCount(std::string_view value, unsigned& jobs) {
  unsigned parsed = 0;
  const auto [end, error] = std::from_chars(value.data(), value.data() + value.size(), parsed);
  if (error != std::errc() || end != value.data() + value.size() || parsed == 0) return false;
  jobs = parsed;
  return true;
}

}  // namespace

ParsedCommandLine ParseCommandLine(int argc, char** argv) {
  static const option kLongOptions[] = {
      {"codepage", required_argument, nullptr, 'c'},
      {"colors", required_argument, nullptr, 'k'},
      {"backup", no_argument, nullptr, kBackup},
      {"no-backup", no_argument, nullptr, kNoBackup},
      {"recursive", no_argument, nullptr, 'r'},
      {"jobs", required_argument, nullptr, 'j'},
      {"dry-run", no_argument, nullptr, 'n'},
      {"numeric-progress", no_argument, nullptr, kNumericProgress},
      {"verbose", no_argument, nullptr, 'v'},
      {"quiet", no_argument, nullptr, 'q'},
      {"help", no_argument, nullptr, 'h'},
      {"version", no_argument, nullptr, kVersion},
      {nullptr, 0, nullptr, 0},
  };
  Options options;
  options.jobs = ProcessorCores();
  optind = 1;
  opterr = 0;
  for (;;) {
    const int option = getopt_long(argc, argv, ":c:k:j:rnvqh", kLongOptions, nullptr);
    if (option == -1) break;
    switch (option) {
      case 'c':
        if (!ParseDirection(optarg, "lw", "wl", options.conversion.code_page,
                            options.conversion.code_page_direction)) {
          return UsageError("invalid code page direction '" + std::string(optarg) + "' (lw, wl or off)");
        }
        break;
      case 'k':
        if (!ParseDirection(optarg, "sa", "as", options.conversion.color,
                            options.conversion.color_direction)) {
          return UsageError("invalid colour direction '" + std::string(optarg) + "' (sa, as or off)");
        }
        break;
      case kBackup: options.conversion.backup = true; break;
      case kNoBackup: options.conversion.backup = false; break;
      case 'r': options.recursive = true; break;
      case 'j':
        if (!ParseJobCount(optarg, options.jobs)) {
          return UsageError("invalid number of jobs '" + std::string(optarg) + "' (a whole number from 1)");
        }
        break;
      case 'n': options.dry_run = true; break;
      case kNumericProgress: options.numeric_progress = true; break;
      case 'v': options.verbose = true; break;
      case 'q': options.quiet = true; break;
      case 'h': return ParsedCommandLine{std::nullopt, std::string(kUsage), false};
      case kVersion: return ParsedCommandLine{std::nullopt, "kalvoro-cli " KALVORO_VERSION "\n", false};
      case ':':
        return UsageError("option '" + std::string(argv[optind - 1]) + "' needs a value");
      default:
        if (optopt != 0) {
          return UsageError("invalid option -- '" + std::string(1, static_cast<char>(optopt)) +
                            "' (a FILE whose name starts with '-' goes after '--')");
        }
        return UsageError("unrecognized option '" + std::string(argv[optind - 1]) + "'");
    }
  }
  for (int i = optind; i < argc; ++i) options.files.emplace_back(argv[i]);
  if (options.files.empty()) return UsageError("no FILE given");
  return ParsedCommandLine{options, "", false};
}

}  // namespace kalvoro::cli
