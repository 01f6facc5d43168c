/*
 * Checks the usage text against the option table, row by row, so that an option the text fails to
 * show is caught.
 */
#include "usage_text.h"

#include <gtest/gtest.h>

#include <string>

#include "option_table.h"

namespace {

using kalvoro::cli::HasShortName;
using kalvoro::cli::OptionRow;
using kalvoro::cli::OptionRows;
using kalvoro::cli::UsageText;

TEST(UsageText, NamesEveryOptionAtTheStartOfALine) {
  const std::string text = UsageText();
  for (const OptionRow& row : OptionRows()) {
    // Another spelling of the row above (an empty help) shows no short name.
    const bool short_name = HasShortName(row) && !row.help.empty();
    // The newline ties the names to a line's start; the space added in the search stops a match on
    // a longer name.
    std::string names = short_name ? std::string("\n  -") + static_cast<char>(row.id) + ", --" : "\n      --";
    names += std::string(row.long_name) + (row.argument.empty() ? "" : "=" + std::string(row.argument));
    EXPECT_NE(text.find(names + " "), std::string::npos) << names;
  }
}

}  // namespace
