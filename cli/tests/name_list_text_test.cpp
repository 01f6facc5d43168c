/*
 * Feeds SplitNameList raw list bytes in several encodings and compares the names it returns, each
 * with a failure text that is empty when the name could be read. A small stand-alone decoder is
 * passed in as the legacy code page, so the results don't depend on the system's own. The last
 * test counts calls to that decoder to show when it is left out.
 */
#include "name_list_text.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <string_view>
#include <vector>

#include "cli_runner.h"

namespace kalvoro::cli {

// GoogleTest finds this by argument-dependent lookup when a comparison fails, so it has to stay
// outside the unnamed namespace below.
void PrintTo(const ListedName& listed, std::ostream* out) {
  *out << "{\"" << listed.name << "\", \"" << listed.failure << "\"}";
}

namespace {

using testing_support::Utf16WithMark;

// A small legacy code page for the cases: two letters of Latin II, 0xFF not text at all.
std::optional<std::string> ReadLatin2Sample(std::string_view bytes) {
  std::string utf8;
  for (const char c : bytes) {
    // Where char is signed, 0x9F would be a negative number and match no case without this cast.
    switch (static_cast<unsigned char>(c)) {
      case 0x9F: utf8 += "\xC4\x8D"; break;  // č
      case 0xA0: utf8 += "\xC3\xA1"; break;  // á
      // One such byte gives up the whole input, including letters already read.
      case 0xFF: return std::nullopt;
      default: utf8 += c;
    }
  }
  return utf8;
}

const std::string kPlan = "pl\xC3\xA1n.dxf";     // plán.dxf in UTF-8
// The literal is split because "\x8D" would otherwise take in the "e" that follows as another hex
// digit.
const std::string kCesky = "\xC4\x8D" "esky.dxf";  // česky.dxf in UTF-8
const std::string kBad = "not valid UTF-16";
const std::string kUnreadable = "not text in the code page of the list";
// U+FFFD in UTF-8, expected in a failed name at the place that could not be read.
const std::string kReplacement = "\xEF\xBF\xBD";

TEST(SplitNameList, ReadsListsAsWindowsAndPosixProgramsWriteThem) {
  struct Case {
    std::string_view name;
    std::string bytes;
    char separator;
    std::vector<ListedName> expected;
  };
  // In the two cut cases the appended "c" is one byte, half a UTF-16 unit, and still yields a
  // failed name, even when nothing precedes it on its line. The 14 units of the NUL-ended case are
  // the 13 written out plus the literal's own terminator, so the list ends in two NULs and the
  // empty name between them must be dropped. A CR is removed only before an LF that ends a name.
  const Case cases[] = {
      {"UTF-8 with LF", kPlan + "\n" + kCesky + "\n", '\n', {{kPlan, ""}, {kCesky, ""}}},
      {"UTF-8 with CR LF, last one unended", kPlan + "\r\n" + kCesky, '\n', {{kPlan, ""}, {kCesky, ""}}},
      {"empty lines skipped", "\r\n\n" + kPlan + "\r\n\r\n", '\n', {{kPlan, ""}}},
      {"a CR inside a name stays", "a\rb.dxf\n", '\n', {{"a\rb.dxf", ""}}},
      {"UTF-8 byte order mark skipped", "\xEF\xBB\xBF" + kPlan + "\r\n", '\n', {{kPlan, ""}}},
      {"UTF-16 LE by its mark", Utf16WithMark(u"pl\u00E1n.dxf\r\n\u010Desky.dxf\r\n", false), '\n',
       {{kPlan, ""}, {kCesky, ""}}},
      {"UTF-16 BE by its mark", Utf16WithMark(u"pl\u00E1n.dxf\n\u010Desky.dxf", true), '\n',
       {{kPlan, ""}, {kCesky, ""}}},
      {"UTF-16 beyond the basic plane", Utf16WithMark(u"\U0001F600.dxf\n", false), '\n',
       {{"\xF0\x9F\x98\x80.dxf", ""}}},
      {"UTF-16 with a lone surrogate fails that name only",
       Utf16WithMark(u"a.dxf\r\nx\xD800y.dxf\r\nb.dxf", false), '\n',
       {{"a.dxf", ""}, {"x" + kReplacement + "y.dxf", kBad}, {"b.dxf", ""}}},
      {"UTF-16 cut in the middle of a unit fails the last name",
       Utf16WithMark(u"a.dxf\nb", false) + "c", '\n', {{"a.dxf", ""}, {"b" + kReplacement, kBad}}},
      {"UTF-16 cut after a line end", Utf16WithMark(u"a.dxf\n", false) + "c", '\n',
       {{"a.dxf", ""}, {kReplacement, kBad}}},
      {"UTF-16 NUL-ended", Utf16WithMark(std::u16string(u"a.dxf\0b\r.dxf\0", 14), false), '\0',
       {{"a.dxf", ""}, {"b\r.dxf", ""}}},
      {"legacy code page when not UTF-8", "pl\xA0n.dxf\r\n\x9F" "esky.dxf\r\n", '\n', {{kPlan, ""}, {kCesky, ""}}},
      {"a legacy name that cannot be read fails alone", "a\xFF.dxf\r\npl\xA0n.dxf\r\n", '\n',
       {{"a" + kReplacement + ".dxf", kUnreadable}, {kPlan, ""}}},
      {"NUL-ended names keep their CR", std::string("a.dxf\r\0b.dxf", 12), '\0', {{"a.dxf\r", ""}, {"b.dxf", ""}}},
      {"an empty list", "", '\n', {}},
      {"only a byte order mark", "\xFF\xFE", '\n', {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(SplitNameList(c.bytes, c.separator, &ReadLatin2Sample), c.expected);
  }
}

TEST(SplitNameList, ReadsAUtf8ListAsUtf8EvenWhereTheLegacyPageReadsItToo) {
  // "č" in UTF-8 is C4 8D, two letters in Latin II: the legacy page is only the last resort.
  int legacy_calls = 0;
  const auto counting = [&](std::string_view bytes) {
    ++legacy_calls;
    return ReadLatin2Sample(bytes);
  };
  EXPECT_EQ(SplitNameList(kCesky + "\n", '\n', counting), (std::vector<ListedName>{{kCesky, ""}}));
  // The count is what proves the point: ReadLatin2Sample passes C4 and 8D through unchanged, so
  // the names would be equal even if it had been used.
  EXPECT_EQ(legacy_calls, 0);
}

}  // namespace
}  // namespace kalvoro::cli
