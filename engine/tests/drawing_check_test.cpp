#include "drawing_check.h"

#include <gtest/gtest.h>

#include <string>

#include "kalvoro/stream.h"
#include "memory_streams.h"

namespace kalvoro {
namespace {

using testing_support::StringSink;
using testing_support::StringSource;

constexpr std::size_t kBufferSizes[] = {kDefaultBufferSize, 1, 2, 3, 7};

constexpr char kUnicode[] =
    "left unchanged: its texts are Unicode (UTF-8), written by a CAD program of 2007 or later";

std::string Header(const std::string& version, const std::string& code_page) {
  std::string header = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n";
  if (!version.empty()) header += "  9\r\n$ACADVER\r\n  1\r\n" + version + "\r\n";
  if (!code_page.empty()) header += "  9\r\n$DWGCODEPAGE\r\n  3\r\n" + code_page + "\r\n";
  return header + "  0\r\nENDSEC\r\n";
}

std::string Texts(std::initializer_list<std::string> values) {
  std::string texts = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  for (const std::string& value : values) texts += "  0\r\nTEXT\r\n  1\r\n" + value + "\r\n";
  return texts + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

// "Příčný řez A-A" in the two code pages and in UTF-8. Three of its letters in each code page
// sit at codes that are no such letter in the other (ý, for one, is 0xEC in Latin II and 0xFD
// in CP1250, where Latin II has ř), and only those tell the code page.
const std::string kLatin2 = "P\xFD\xA1\x9F\x6E\xEC \xFD\x65\xA7 A-A";
const std::string kCp1250 = "P\xF8\xED\xE8n\xFD \xF8\x65\x9E A-A";
const std::string kUtf8 = "P\xC5\x99\xC3\xAD\xC4\x8Dn\xC3\xBD \xC5\x99\x65\xC5\xBE A-A";

ConversionOptions Direction(const std::string& direction, bool force = false) {
  ConversionOptions options;
  options.code_page_direction = direction;
  options.force = force;
  return options;
}

ConversionReport Judge(const std::string& drawing, const ConversionOptions& options, std::size_t buffer_size) {
  StringSource source(drawing);
  StringSink sink;
  ConversionReport report;
  ConvertStream(source, drawing.size(), sink, options, {}, &report, buffer_size);
  return report;
}

struct Case {
  std::string name;
  std::string drawing;
  ConversionOptions options;
  Verdict verdict;
  std::string reason;
};

TEST(DrawingCheck, JudgesWhetherADrawingIsToBeConverted) {
  const std::string lw_done = "left unchanged: it looks already converted to CP1250";
  const std::string wl_done = "left unchanged: it looks already converted to Latin II";
  const std::string nine_cp1250 = "\xF8\xF8\xF8\xF8\xF8\xF8\xF8\xF8\xF8";  // nine letters ř at their CP1250 code
  const std::string nine_latin2 = "\x9F\x9F\x9F\x9F\x9F\x9F\x9F\x9F\x9F";  // the same at their Latin II code
  const Case cases[] = {
      {"an R12 drawing in Latin II", Header("AC1009", "dos852") + Texts({kLatin2}), Direction("lw"),
       Verdict::kConverted, ""},
      {"a 2007 drawing", Header("AC1021", "ANSI_1252") + Texts({kUtf8}), Direction("lw"), Verdict::kLeftUnicode,
       kUnicode},
      {"a 2018 drawing without texts", Header("AC1032", "") + Texts({"plain"}), Direction("wl"),
       Verdict::kLeftUnicode, kUnicode},
      {"a 2007 drawing even when forced", Header("  AC1021 ", "") + Texts({}), Direction("lw", true),
       Verdict::kLeftUnicode, kUnicode},
      {"a 2004 drawing with Latin II texts", Header("AC1018", "") + Texts({kLatin2}), Direction("lw"),
       Verdict::kConverted, ""},
      {"UTF-8 texts without a version", Texts({kUtf8, "plain"}), Direction("lw"), Verdict::kLeftUnicode, kUnicode},
      {"UTF-8 texts in CP1250 -> Latin II too", Texts({kUtf8}), Direction("wl"), Verdict::kLeftUnicode, kUnicode},
      {"one text that is no UTF-8 among UTF-8 ones", Texts({kUtf8, kLatin2}), Direction("lw"), Verdict::kConverted,
       ""},
      {"a UTF-8 sequence cut off by the end of its value", Texts({"\xC5", "\x99"}), Direction("wl"),
       Verdict::kConverted, ""},
      {"an overlong UTF-8 form", Texts({"\xC0\xAF"}), Direction("wl"), Verdict::kConverted, ""},
      {"a UTF-8 surrogate", Texts({"\xED\xA0\x80"}), Direction("wl"), Verdict::kConverted, ""},
      {"plain ASCII texts", Texts({"A-A", "%%c 20"}), Direction("lw"), Verdict::kConverted, ""},
      {"a header naming the target", Header("AC1009", "ANSI_1250") + Texts({kLatin2}), Direction("lw"),
       Verdict::kLeftAlreadyConverted, lw_done + " ($DWGCODEPAGE is ANSI_1250)"},
      {"a header naming the target in lower case", Header("", "ansi_1250") + Texts({}), Direction("lw"),
       Verdict::kLeftAlreadyConverted, lw_done + " ($DWGCODEPAGE is ansi_1250)"},
      {"a header naming Latin II, converting back", Header("", "DOS852") + Texts({}), Direction("wl"),
       Verdict::kLeftAlreadyConverted, wl_done + " ($DWGCODEPAGE is DOS852)"},
      {"a header naming the target, forced", Header("", "ANSI_1250") + Texts({}), Direction("lw", true),
       Verdict::kConverted, ""},
      {"a header naming the source outweighs the letters", Header("", "dos852") + Texts({kCp1250, kCp1250, kCp1250, kCp1250}),
       Direction("lw"), Verdict::kConverted, ""},
      {"letters at their CP1250 codes", Texts({kCp1250, kCp1250, kCp1250, kCp1250}), Direction("lw"),
       Verdict::kLeftAlreadyConverted, lw_done + " (12 of its 12 Czech and Slovak letters are at their CP1250 codes)"},
      {"letters judged under a header of another code page", Header("", "ANSI_1252") + Texts({kCp1250, kCp1250, kCp1250, kCp1250}),
       Direction("lw"), Verdict::kLeftAlreadyConverted,
       lw_done + " (12 of its 12 Czech and Slovak letters are at their CP1250 codes)"},
      {"letters at their CP1250 codes, forced", Texts({kCp1250, kCp1250, kCp1250, kCp1250}), Direction("lw", true),
       Verdict::kConverted, ""},
      {"letters at their Latin II codes, converting back", Texts({kLatin2, kLatin2, kLatin2, kLatin2}), Direction("wl"),
       Verdict::kLeftAlreadyConverted, wl_done + " (12 of its 12 Czech and Slovak letters are at their Latin II codes)"},
      {"letters at their Latin II codes", Texts({kLatin2, kLatin2, kLatin2, kLatin2}), Direction("lw"), Verdict::kConverted, ""},
      {"too few letters to judge", Texts({nine_cp1250}), Direction("lw"), Verdict::kConverted, ""},
      {"just enough letters", Texts({nine_cp1250 + "\xF8"}), Direction("lw"), Verdict::kLeftAlreadyConverted,
       lw_done + " (10 of its 10 Czech and Slovak letters are at their CP1250 codes)"},
      {"one in eleven on the other side is one-sided enough",
       Texts({nine_cp1250 + "\xF8", "\x9F"}), Direction("lw"), Verdict::kLeftAlreadyConverted,
       lw_done + " (10 of its 11 Czech and Slovak letters are at their CP1250 codes)"},
      {"two in twelve is not clearly one-sided", Texts({nine_cp1250 + "\xF8", "\x9F\x9F"}), Direction("lw"),
       Verdict::kConverted, ""},
      {"a mixed drawing is converted", Texts({nine_cp1250, nine_latin2}), Direction("lw"), Verdict::kConverted, ""},
      {"letters outside text values do not count",
       "  8\r\n" + nine_cp1250 + "\r\n  8\r\n" + nine_cp1250 + "\r\n", Direction("lw"), Verdict::kConverted, ""},
      {"the code page switch off converts the colours alone", Header("", "ANSI_1250") + Texts({kCp1250, kCp1250, kCp1250, kCp1250}),
       [] {
         ConversionOptions options;
         options.code_page = false;
         return options;
       }(),
       Verdict::kConverted, ""},
  };
  for (const Case& c : cases) {
    for (const std::size_t buffer_size : kBufferSizes) {
      SCOPED_TRACE(c.name + ", buffer " + std::to_string(buffer_size));
      const ConversionReport report = Judge(c.drawing, c.options, buffer_size);
      EXPECT_EQ(report.verdict, c.verdict);
      EXPECT_EQ(report.reason, c.reason);
    }
  }
}

TEST(DrawingCheck, StopsReadingAtTheVersionOfAModernDrawing) {
  // Data behind an end mark would make a converting pass refuse; a 2007 drawing is never
  // read that far.
  const std::string drawing = Header("AC1024", "") + Texts({"x"}) + "\x1a" + "more";
  for (const std::size_t buffer_size : kBufferSizes) {
    EXPECT_EQ(Judge(drawing, Direction("lw"), buffer_size).verdict, Verdict::kLeftUnicode);
  }
}

TEST(DrawingCheck, NamesTheTargetCodePageOfEachDirection) {
  EXPECT_EQ(TargetCodePageName("lw"), "ANSI_1250");
  EXPECT_EQ(TargetCodePageName("wl"), "DOS852");
  EXPECT_EQ(IdentifyHeaderVariable("$ACADVER"), HeaderVariable::kVersion);
  EXPECT_EQ(IdentifyHeaderVariable("$DWGCODEPAGE"), HeaderVariable::kCodePage);
  EXPECT_EQ(IdentifyHeaderVariable("$dwgcodepage"), HeaderVariable::kNone);
}

}  // namespace
}  // namespace kalvoro
