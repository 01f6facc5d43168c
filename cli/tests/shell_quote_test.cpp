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
      // Letters beyond ASCII, in UTF-8 or in another code page, are shown as they are.
      {"v\xc3\xbdkres \xc4\x8d.dxf", "v\xc3\xbdkres \xc4\x8d.dxf"},
      {"\xe8\xe1ra.dxf", "\xe8\xe1ra.dxf"},
      {"\xe2\x80\x9cquoted\xe2\x80\x9d", "\xe2\x80\x9cquoted\xe2\x80\x9d"},
      // C1 controls: U+009B (CSI) in UTF-8, and the raw byte 0x9B outside UTF-8.
      {"a\xc2\x9b" "2J.dxf", "'a'$'\\302\\233''2J.dxf'"},
      {"a\x9b" "2J.dxf", "'a'$'\\233''2J.dxf'"},
      {"\x80\x9f", "$'\\200'$'\\237'"},
      {"\xc2\x80", "$'\\302\\200'"},
      // 0x9B after a lead byte that it does not complete is still a raw C1 byte.
      {"\xe2\x9b", "'\xe2'$'\\233'"},
      // Bidirectional controls: U+202E before "exe.dxf" shows the name as "fxd.exe".
      {"\xe2\x80\xae" "exe.dxf", "$'\\342\\200\\256''exe.dxf'"},
      {"a\xe2\x80\xaa" "b\xe2\x80\xac" "c", "'a'$'\\342\\200\\252''b'$'\\342\\200\\254''c'"},
      {"\xe2\x81\xa6x\xe2\x81\xa9", "$'\\342\\201\\246''x'$'\\342\\201\\251'"},
      {"l\xe2\x80\x8er\xe2\x80\x8f", "'l'$'\\342\\200\\216''r'$'\\342\\200\\217'"},
      {"\xd8\x9c" "a", "$'\\330\\234''a'"},
      // Neighbours of the controls are no controls.
      {"\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xc2\xa0", "\xe2\x80\xa9\xe2\x80\xaf\xe2\x81\xa5\xe2\x81\xaa\xc2\xa0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expected);
    EXPECT_EQ(kalvoro::cli::QuoteForTerminal(c.name), c.expected);
  }
}

}  // namespace
