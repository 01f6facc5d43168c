#include "shell_quote.h"

#include <gtest/gtest.h>

namespace {

TEST(QuoteForTerminal, QuotesOnlyNamesWithControlCharactersAsLsDoes) {
  struct Case {
    std::string name, expected;
  };
  const Case cases[] = {
      {"PLAN.DXF", "PLAN.DXF"},
      {"with space's.dxf", "with space's.dxf"},
      {"a\nb", "'a'$'\\n''b'"},
      {"\rstart", "$'\\r''start'"},
      {"end\t", "'end'$'\\t'"},
      {"it's\n", "'it'\\''s'$'\\n'"},
      {"bell\a\x1b\x7f", "'bell'$'\\a'$'\\E'$'\\177'"},
      {"\x01\x02", "$'\\001'$'\\002'"},
      {"\xe8\n", "'\xe8'$'\\n'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(kalvoro::cli::QuoteForTerminal(c.name), c.expected);
  }
}

}  // namespace
