#pragma once

#include <span>
#include <string_view>

namespace kalvoro::cli {

// What getopt_long gives for an option without a short name; each such option has its own,
// from 256 up so that none can be taken for a letter.
enum LongOnly {
  kBackup = 256, kNoBackup, kNumericProgress, kJson, kFilesFrom, kForce, kKeepHeader, kAllText, kGroupOneOnly,
  kDeclareCodePage, kFrom, kTo, kCompleteTables, kRestore
};

// One option of kalvoro-cli. The help text, the option tables of getopt and the tests that
// hold the manual page, the completion and the README to the same options are made from these
// rows, so that an option is added by adding its row (and what it does, in ParseCommandLine).
struct OptionRow {
  int id;                      // its short letter, or its LongOnly value when it has none
  std::string_view long_name;  // without the leading "--"
  std::string_view argument;   // the value's name in the help, empty when it takes no value
  std::string_view values;     // the values the completion offers, separated by spaces
  std::string_view help;       // the help, one line per '\n'; empty for another spelling of the row above
};

std::span<const OptionRow> OptionRows();

// Whether the option has a short name, which is then its id.
constexpr bool HasShortName(const OptionRow& row) { return row.id < kBackup; }

}  // namespace kalvoro::cli
