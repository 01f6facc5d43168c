#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <string>
#include <vector>

#include "kalvoro/stream.h"
#include "memory_streams.h"
#include "pass_blocks.h"
#include "pass_outcome.h"
#include "pipeline.h"
#include "reference/reference_model.h"
#include "test_sizes.h"
#include "text_drawings.h"

namespace kalvoro {
namespace {

using namespace std::string_literals;
using testing_support::PassOutcome;
using testing_support::RunPass;

// Every pass runs at the normal buffer size and at the smallest ones, so that a line end,
// a CR LF or a "%%" code falls across a buffer boundary, and at sizes around one 64-byte
// window of the line-stop masks, so that a block ends just before, on and after one.
constexpr std::size_t kBufferSizes[] = {kDefaultBufferSize, 1, 2, 3, 4, 5, 63, 64, 65};

// One thread, and a reader, two converters and the writer.
constexpr unsigned kThreadCounts[] = {1, 4};

ConversionOptions Options(bool code_page, bool color, std::string code_dir = "lw",
                          std::string color_dir = "sa") {
  ConversionOptions options;
  options.code_page = code_page;
  options.code_page_direction = std::move(code_dir);
  options.color = color;
  options.color_direction = std::move(color_dir);
  return options;
}

ConversionOptions Forced(ConversionOptions options) {
  options.force = true;
  return options;
}

ConversionOptions AllText(ConversionOptions options) {
  options.all_text = true;
  return options;
}

ConversionOptions KeepHeader(ConversionOptions options) {
  options.keep_header = true;
  return options;
}

struct Case {
  std::string name;
  std::string input;
  ConversionOptions options;
  std::string expected;
};

TEST(ConvertStream, RewritesPairsAsTheRulesSay) {
  const ConversionOptions both = Options(true, true);
  const Case cases[] = {
      {"both switches off only change line ends", "0\rA\r1\r\n\x8F\r\n62\r\n1\r\n\x1a",
       Options(false, false), "0\r\nA\r\n1\r\n\x8F\r\n62\r\n1\r\n"},
      {"group codes with spaces are acted on", "  1\r\n\x9F\r\n1\r\n\x9F\r\n1 \r\n\x9F\r\n 62\r\n1\r\n", both,
       "  1\r\n\xE8\r\n1\r\n\xE8\r\n1 \r\n\xE8\r\n 62\r\n11\r\n"},
      {"leading zeros and tabs are other codes", "01\r\n\x9F\r\n062\r\n1\r\n\t1\r\n\x9F\r\n", both,
       "01\r\n\x9F\r\n062\r\n1\r\n\t1\r\n\x9F\r\n"},
      {"a value reading 1 or 62 is copied", "8\r\n1\r\n8\r\n62\r\n1\r\n\x9F\r\n", both,
       "8\r\n1\r\n8\r\n62\r\n1\r\n\xE8\r\n"},
      {"colour values", " 62\r\n     1\r\n62\r\n   256\r\n62\r\n     0\r\n62\r\n 12 \r\n", both,
       " 62\r\n11\r\n62\r\n256\r\n62\r\n0\r\n62\r\n4\r\n"},
      {"negative colours keep their sign and have the absolute value translated",
       "62\r\n    -3\r\n62\r\n    -1\r\n62\r\n-7\r\n62\r\n-0\r\n62\r\n$FFFFFFFD\r\n62\r\n -1 \r\n", both,
       "62\r\n-91\r\n62\r\n-11\r\n62\r\n-7\r\n62\r\n0\r\n62\r\n-91\r\n62\r\n11\r\n"},
      {"negative colours back from AutoCAD", "62\r\n-91\r\n62\r\n-1\r\n", Options(true, true, "lw", "as"),
       "62\r\n-3\r\n62\r\n-9\r\n"},
      {"colour parsing", "62\r\n12.5\r\n62\r\nABC\r\n62\r\n\r\n62\r\n+9\r\n62\r\n$F\r\n62\r\n$FFFFFFFF\r\n62\r\n-\r\n",
       both, "62\r\n4\r\n62\r\n0\r\n62\r\n0\r\n62\r\n1\r\n62\r\n9\r\n62\r\n-11\r\n62\r\n0\r\n"},
      {"colours outside 32 bits stay as written",
       "62\r\n 2147483648\r\n62\r\n-2147483649\r\n62\r\n-2147483648\r\n62\r\n123456789012345678901234567890\r\n"
       "62\r\n99999999999 x\r\n62\r\n$123456789\r\n62\r\n2147483647\r\n",
       both,
       "62\r\n 2147483648\r\n62\r\n-2147483649\r\n62\r\n-2147483648\r\n62\r\n123456789012345678901234567890\r\n"
       "62\r\n99999999999 x\r\n62\r\n$123456789\r\n62\r\n2147483647\r\n"},
      {"input ends after a text code", "0\r\nX\r\n1\r\n", both, "0\r\nX\r\n1\r\n\r\n"},
      {"input ends after a colour code", "62", both, "62\r\n0\r\n"},
      {"input ends after another code", "0\r\nX\r\n0", both, "0\r\nX\r\n0\r\n"},
      {"last line without a line end", "0\r\nX", both, "0\r\nX\r\n"},
      {"lone CR line ends", "1\r\x9F\r62\r1\r", both, "1\r\n\xE8\r\n62\r\n11\r\n"},
      {"lone LF line ends", "1\n\x9F\n62\n1\n", both, "1\r\n\xE8\r\n62\r\n11\r\n"},
      {"a file that starts with LF ends lines at CR too", "0\nA\r\n1\rB\n", both, "0\r\nA\r\n1\r\nB\r\n"},
      {"LF CR is two line ends", "0\n\rX\r\n", both, "0\r\n\r\nX\r\n"},
      {"a stray LF in a CR LF file stays inside its value",
       "  1\r\nA\nB\r\n  8\r\n62\r\n 10\r\n0.0\r\n 62\r\n     3\r\n", both,
       "  1\r\nA\nB\r\n  8\r\n62\r\n 10\r\n0.0\r\n 62\r\n91\r\n"},
      {"a stray LF in a lone CR file stays inside its value", "1\rA\nB\r62\r1\r", both,
       "1\r\nA\nB\r\n62\r\n11\r\n"},
      {"an LF first in the file after CR LF ends nothing", "\r\n\n\r\n", both, "\r\n\n\r\n"},
      {"a Ctrl-Z ends the input and is not written", "0\r\nX\r\n\x1a", both, "0\r\nX\r\n"},
      {"Ctrl-Z padding after the end mark goes", "0\r\nX\x1a\x1a\x1a\x1a", both, "0\r\nX\r\n"},
      {"a Ctrl-Z inside a value ends it", "1\r\nab\x1a", both, "1\r\nab\r\n"},
      {"an empty input stays empty", "", both, ""},
      {"NUL bytes are ordinary characters", "1\r\na\0b\r\n0\0\r\nx\r\n"s, both, "1\r\na\0b\r\n0\0\r\nx\r\n"s},
      {"text direction wl", "1\r\n\xE8\r\n", Options(true, true, "wl"), "1\r\n\x9F\r\n"},
      {"the header names the target code page", "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1252\r\n", both,
       "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n"},
      {"the header names Latin II after wl", "9\r\n $DWGCODEPAGE \r\n3\r\nansi_1250\r\n", Options(true, true, "wl"),
       "9\r\n $DWGCODEPAGE \r\n3\r\nDOS852\r\n"},
      {"the header kept on request", "9\r\n$DWGCODEPAGE\r\n3\r\nANSI_1252\r\n", KeepHeader(both),
       "9\r\n$DWGCODEPAGE\r\n3\r\nANSI_1252\r\n"},
      {"the header left without text conversion", "9\r\n$DWGCODEPAGE\r\n3\r\nANSI_1252\r\n", Options(false, true),
       "9\r\n$DWGCODEPAGE\r\n3\r\nANSI_1252\r\n"},
      {"only the value right after the variable's name is the header",
       "9\r\n$DWGCODEPAGE\r\n0\r\nX\r\n3\r\nANSI_1252\r\n8\r\n$DWGCODEPAGE\r\n3\r\nANSI_1252\r\n", both,
       "9\r\n$DWGCODEPAGE\r\n0\r\nX\r\n3\r\nANSI_1252\r\n8\r\n$DWGCODEPAGE\r\n3\r\nANSI_1252\r\n"},
      {"a header that ends after its name", "9\r\n$DWGCODEPAGE\r\n3", both, "9\r\n$DWGCODEPAGE\r\n3\r\n"},
      {"names stay without all texts", "  8\r\nVRSTVA \x9F\r\n  3\r\n\x9F%%c\r\n1000\r\n\x9F\r\n", both,
       "  8\r\nVRSTVA \x9F\r\n  3\r\n\x9F%%c\r\n1000\r\n\x9F\r\n"},
      {"all texts: names by the table, codes only in text values",
       "  8\r\nVRSTVA \x9F\r\n  2\r\n%%c\x9F\r\n  3\r\n\x9F%%c\r\n1000\r\n\x9F\r\n305\r\n\x9F\r\n  5\r\n\x9F\r\n",
       AllText(both),
       "  8\r\nVRSTVA \xE8\r\n  2\r\n%%c\xE8\r\n  3\r\n\xE8\xDD\r\n1000\r\n\xE8\r\n305\r\n\xE8\r\n  5\r\n\x9F\r\n"},
      {"all texts back to Latin II", "  7\r\nP\xCDSMO\r\n", AllText(Options(true, true, "wl")), "  7\r\nP\xD6SMO\r\n"},
      {"all texts: a name code at the end gets an empty value", "  8", AllText(both), "  8\r\n\r\n"},
      {"colour direction as", "62\r\n11\r\n", Options(true, true, "lw", "as"), "62\r\n1\r\n"},
  };
  for (const Case& c : cases) {
    for (const std::size_t buffer_size : kBufferSizes) {
      for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE(c.name + ", buffer " + std::to_string(buffer_size) + ", threads " + std::to_string(threads));
        EXPECT_EQ(RunPass(c.input, c.options, buffer_size, threads).output, c.expected);
      }
    }
  }
}

TEST(ConvertStream, RefusesDataAfterTheEndMark) {
  const std::string inputs[] = {
      "0\r\nX\r\n\x1a\r\n",
      "AC1009 binary\x1a\0\x01\x02"s,
      "0\r\nX\x1a\x1a\x1aY",
  };
  for (const std::string& input : inputs) {
    for (const std::size_t buffer_size : kBufferSizes) {
      for (const unsigned threads : kThreadCounts) {
        EXPECT_THROW(RunPass(input, Options(true, true), buffer_size, threads), EDataAfterEndOfFile);
      }
    }
  }
}

TEST(ConvertStream, ReportsWhatChanged) {
  struct ReportCase {
    std::string name;
    std::string input;
    ConversionOptions options;
    ConversionReport expected;
  };
  const auto report = [](std::uint64_t texts, std::uint64_t colors, std::uint64_t reformatted,
                         std::uint64_t unmappable, std::vector<std::uint64_t> lines, std::uint64_t codes,
                         bool header) {
    ConversionReport r;
    r.texts_changed = texts;
    r.colors_changed = colors;
    r.values_reformatted = reformatted;
    r.unmappable_characters = unmappable;
    r.unmappable_lines = std::move(lines);
    r.control_codes_resolved = codes;
    r.header_updated = header;
    return r;
  };
  std::string many_lines;  // twelve values with a character that has no equivalent
  for (int i = 0; i < 12; ++i) many_lines += "1\r\nSklon 45\xF8\r\n";
  const ReportCase cases[] = {
      {"texts and colours", "1\r\nplain\r\n1\r\n\x9F\r\n62\r\n7\r\n62\r\n1\r\n62\r\n 7\r\n62\r\n007\r\n62\r\n99999999999\r\n",
       Options(true, true), report(1, 1, 2, 0, {}, 0, false)},
      {"a negative colour is translated, not re-formatted", "62\r\n-3\r\n62\r\n-7\r\n62\r\n  -7\r\n",
       Options(true, true), report(0, 1, 1, 0, {}, 0, false)},
      {"characters without an equivalent, with their lines", "0\r\nX\r\n1\r\nSklon 45\xF8\r\n1\r\n\xC4\xC5%%170\r\n",
       Forced(Options(true, true)), report(2, 0, 0, 4, {4, 6}, 1, false)},
      {"only the first lines are kept", many_lines, Forced(Options(true, true)),
       report(12, 0, 0, 12, {2, 4, 6, 8, 10, 12, 14, 16, 18, 20}, 0, false)},
      {"CP1250 characters without an equivalent in Latin II", "1\r\n\x80\x84\xE8\r\n", Options(true, true, "wl"),
       report(1, 0, 0, 2, {2}, 0, false)},
      {"control codes", "1\r\n%%c %%065 %%%%c %%d\r\n1\r\n%%%%037c\r\n", Options(true, true),
       report(2, 0, 0, 0, {}, 5, false)},
      {"header rewritten", "9\r\n$DWGCODEPAGE\r\n3\r\nANSI_1252\r\n", Options(true, true),
       report(0, 0, 0, 0, {}, 0, true)},
      {"header already naming the target", "9\r\n$DWGCODEPAGE\r\n3\r\nDOS852\r\n", Forced(Options(true, true, "wl")),
       report(0, 0, 0, 0, {}, 0, false)},
      {"a header rewritten before one already naming the target",
       "9\r\n$DWGCODEPAGE\r\n3\r\nANSI_1252\r\n9\r\n$DWGCODEPAGE\r\n3\r\nDOS852\r\n", Forced(Options(true, true, "wl")),
       report(0, 0, 0, 0, {}, 0, true)},
      {"nothing counted with the switches off", "1\r\n\x9F\xF8\r\n62\r\n1\r\n9\r\n$DWGCODEPAGE\r\n3\r\nx\r\n",
       Options(false, false), report(0, 0, 0, 0, {}, 0, false)},
  };
  for (const ReportCase& c : cases) {
    for (const std::size_t buffer_size : kBufferSizes) {
      for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE(c.name + ", buffer " + std::to_string(buffer_size) + ", threads " + std::to_string(threads));
        const ConversionReport actual = RunPass(c.input, c.options, buffer_size, threads).report;
        EXPECT_EQ(actual.texts_changed, c.expected.texts_changed);
        EXPECT_EQ(actual.colors_changed, c.expected.colors_changed);
        EXPECT_EQ(actual.values_reformatted, c.expected.values_reformatted);
        EXPECT_EQ(actual.unmappable_characters, c.expected.unmappable_characters);
        EXPECT_EQ(actual.unmappable_lines, c.expected.unmappable_lines);
        EXPECT_EQ(actual.control_codes_resolved, c.expected.control_codes_resolved);
        EXPECT_EQ(actual.header_updated, c.expected.header_updated);
        EXPECT_EQ(actual.verdict, Verdict::kConverted);
      }
    }
  }
}

TEST(ConvertStream, ReportsProgressInBlocksOf128Bytes) {
  struct ProgressCase {
    std::string name;
    std::string input;
    std::vector<int> expected;
  };
  std::string short_lines;  // 300 bytes of 10-byte lines
  while (short_lines.size() < 300) short_lines += "0\r\nABCDE\r\n";
  const ProgressCase cases[] = {
      {"fewer than 128 bytes report nothing", std::string(127, 'x'), {}},
      {"a 300-byte file of short lines", short_lines, {50, 100}},
      {"one line reports once", std::string(1000, 'x'), {100}},
      {"exact halves go to the even side", [] {
         // 8 blocks: the first pair ends in block 1 (12.5 -> 12), the next in block 3 (37.5 -> 38).
         std::string input = "0\r\nA\r\n0\r\n" + std::string(300, 'b') + "\r\n0\r\n";
         input += std::string(1024 - input.size() - 2, 'c') + "\r\n";
         return input;
       }(), {12, 38, 100}},
  };
  for (const ProgressCase& c : cases) {
    for (const std::size_t buffer_size : kBufferSizes) {
      for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE(c.name + ", buffer " + std::to_string(buffer_size) + ", threads " + std::to_string(threads));
        EXPECT_EQ(RunPass(c.input, Options(true, true), buffer_size, threads).progress, c.expected);
      }
    }
  }
}

// A lone CR is known to be one only once the byte after it has been looked at, and that
// byte counts for progress: where it opens a block, a pair whose lines are all in one piece
// must report that block as the pass reading line by line does.
TEST(ConvertStream, ProgressCountsTheByteAfterALoneCr) {
  std::mt19937 random(128);
  for (const std::string_view line_end : {"\r", "\r\n", "\n"}) {
    for (int drawing_number = 0; drawing_number < 40; ++drawing_number) {
      std::string drawing;
      // About 100 blocks, so that each block is a percentage, and pairs of up to 3 blocks.
      while (drawing.size() < 12800) {
        drawing += std::string(1 + random() % 3, ' ') + "8";
        drawing += line_end;
        drawing += std::string(1 + random() % 384, 'x');
        drawing += line_end;
      }
      const std::vector<int> expected = reference::ReportedProgress(reference::ConvertPass(drawing, Options(true, true)));
      for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE(testing::Message() << "drawing " << drawing_number << ", line end " << testing::PrintToString(line_end)
                                        << ", threads " << threads);
        ASSERT_EQ(RunPass(drawing, Options(true, true), kDefaultBufferSize, threads).progress, expected);
      }
    }
  }
}

TEST(ConvertStream, HoldsOnlyAFewBytesOfAHugeLine) {
  // A value far longer than the buffer passes through in pieces; nothing holds it whole.
  const std::string value(1 << 20, '7');
  const std::string input = "1\r\n" + value + "\r\n62\r\n" + value + "\r\n";
  for (const unsigned threads : kThreadCounts) {
    EXPECT_EQ(RunPass(input, Options(true, true), 4096, threads).output, input);
  }
}

// DXF-like inputs built from the pieces that the rules treat specially.
std::string RandomDrawing(std::mt19937& random) {
  static const std::vector<std::string> kPieces = {
      "1", "62", " 62", "  1 ", "0", "\r\n", "\r\n", "\r\n", "\r", "\n", "\x1a", "%%", "%", "c",
      "%%c", "%%065", "123", "-7", " ", "$1F", "\x9F", "\xFB", "\xAA", "\xB7", "\0"s, "x", "2147483648",
      // header variables, names and letters that the verdict is judged by
      "9\r\n$ACADVER\r\n1\r\n", "AC1021", "AC1009", "9\r\n$DWGCODEPAGE\r\n3\r\n", "ANSI_1250", "dos852",
      "8", "3", "2", "1000", "\xC5\x99", "\xE8\xE8\xE8\xE8", "\xA7\xFD", "%%170", "\xF8",
      "1\r\n\xE8\xE8\xE8\xE8\xE8\r\n", "1\r\n\xA7\xFD\xA7\r\n", "1\r\n\xC5\x99\r\n", "1\r\n\xC5\r\n",
      // the places where a missing $DWGCODEPAGE is declared
      "0\r\nSECTION\r\n", "2\r\nHEADER\r\n", "SECTION", "HEADER", "9\r\n$ACADVER\r\n",
  };
  std::uniform_int_distribution<std::size_t> count(0, 60);
  std::uniform_int_distribution<std::size_t> pick(0, kPieces.size() - 1);
  std::string drawing;
  for (std::size_t n = count(random); n > 0; --n) drawing += kPieces[pick(random)];
  // Pad some drawings past a few blocks so that progress is reported.
  if (random() % 2 == 0) drawing = std::string(random() % 700, 'p') + "\r\n" + drawing;
  return drawing;
}

std::vector<ConversionOptions> RandomOptionSets() {
  std::vector<ConversionOptions> sets = {Options(true, true), Options(true, true, "wl", "as"),
                                         Options(false, true), Options(true, false)};
  ConversionOptions all_text = Options(true, true);
  all_text.all_text = true;
  sets.push_back(all_text);
  ConversionOptions keep_header = Options(true, true, "wl", "sa");
  keep_header.keep_header = true;
  keep_header.all_text = true;
  sets.push_back(keep_header);
  sets.push_back(Forced(Options(true, true)));
  for (const std::string direction : {"lw", "wl"}) {
    ConversionOptions declaring = Options(true, true, direction);
    declaring.declare_code_page = true;
    declaring.all_text = direction == "wl";
    sets.push_back(declaring);
    ConversionOptions complete = Options(true, true, direction);
    complete.char_tables = CharTables::kComplete;
    complete.all_text = direction == "lw";
    sets.push_back(complete);
  }
  return sets;
}

// Checks a pass's outcome against the reference's for the same drawing and options.
void ExpectAgreement(const std::string& drawing, const ConversionOptions& options,
                     const std::function<PassOutcome()>& pass) {
  const reference::PassResult expected = reference::ConvertPass(drawing, options);
  if (expected.data_after_end_mark) {
    ASSERT_THROW(pass(), EDataAfterEndOfFile);
    return;
  }
  const PassOutcome actual = pass();
  ASSERT_EQ(actual.report.verdict, expected.report.verdict);
  ASSERT_EQ(actual.report.reason, expected.report.reason);
  if (expected.report.verdict != Verdict::kConverted) return;
  ASSERT_EQ(actual.output, expected.output);
  ASSERT_EQ(actual.progress, reference::ReportedProgress(expected));
  ASSERT_EQ(actual.report.texts_changed, expected.report.texts_changed);
  ASSERT_EQ(actual.report.colors_changed, expected.report.colors_changed);
  ASSERT_EQ(actual.report.values_reformatted, expected.report.values_reformatted);
  ASSERT_EQ(actual.report.unmappable_characters, expected.report.unmappable_characters);
  ASSERT_EQ(actual.report.unmappable_lines, expected.report.unmappable_lines);
  ASSERT_EQ(actual.report.control_codes_resolved, expected.report.control_codes_resolved);
  ASSERT_EQ(actual.report.header_updated, expected.report.header_updated);
  ASSERT_EQ(actual.report.header_declared, expected.report.header_declared);
}

TEST(ConvertStream, AgreesWithTheReferenceOnRandomDrawings) {
  std::mt19937 random(1216);
  const std::vector<ConversionOptions> option_sets = RandomOptionSets();
  for (int i = 0; i < static_cast<int>(testing_support::ScaledCount(30000)); ++i) {
    const std::string drawing = RandomDrawing(random);
    const ConversionOptions& options = option_sets[static_cast<std::size_t>(i) % option_sets.size()];
    const std::size_t buffer_size = kBufferSizes[static_cast<std::size_t>(i) % std::size(kBufferSizes)];
    const unsigned threads = i % 16 == 15 ? 4 : 1;
    SCOPED_TRACE(testing::Message() << "drawing " << testing::PrintToString(drawing) << ", buffer " << buffer_size
                                    << ", options " << static_cast<std::size_t>(i) % option_sets.size()
                                    << ", threads " << threads);
    ExpectAgreement(drawing, options, [&] { return RunPass(drawing, options, buffer_size, threads); });
  }
}

// Only a run that converts texts has anything to judge; one that converts only colours
// reads the drawing once, after a rewind, as the comparison of the reading that converts
// with its output expects.
TEST(ConvertStream, ReadsTheDrawingTwiceOnlyToConvertTexts) {
  const std::string drawing = "  1\r\n\x9F\r\n 62\r\n     1\r\n  0\r\nEOF\r\n";
  for (const bool code_page : {true, false}) {
    SCOPED_TRACE(code_page ? "texts and colours" : "colours only");
    testing_support::CountedSource source(drawing);
    testing_support::StringSink sink;
    ConvertStream(source, drawing.size(), sink, Options(code_page, true), {}, nullptr);
    EXPECT_EQ(source.bytes_read.load(), (code_page ? 2 : 1) * drawing.size());
    EXPECT_EQ(source.rewinds, 1);
    EXPECT_EQ(sink.data(), reference::ConvertPass(drawing, Options(code_page, true)).output);
  }
}

// Where the first block shows texts in the page converted from, the drawing is converted in
// one reading by the plan that block suggests. Where the whole drawing asks for another
// plan, or for none, what that reading wrote is dropped; the drawing is converted again, with
// no progress reported twice. Either way the output, the progress and the report are those
// of a pass that judged the whole drawing first.
TEST(ConvertStream, ConvertsInOneReadingByThePlanTheFirstBlockSuggestsWhereTheWholeAgrees) {
  using testing_support::DrawingOfTexts;
  const std::string& latin2 = testing_support::kLatin2Word;
  const std::string& cp1250 = testing_support::kCp1250Word;
  const std::string utf8 = "p\xC5\x99\xC3\xAD\xC4\x8Dka";
  constexpr std::size_t kBlock = 256;
  struct ReadingCase {
    std::string name;
    std::string drawing;
    std::size_t readings;  // of the whole drawing
    bool first_block_again;  // the first block is read once more
    int rewinds;
    int restarts;
    Verdict verdict;
  };
  const ReadingCase cases[] = {
      {"Latin II throughout", DrawingOfTexts({{200, latin2}}), 1, true, 1, 0, Verdict::kConverted},
      {"Latin II first, mostly CP1250 after", DrawingOfTexts({{20, latin2}, {190, cp1250}}), 2, true, 2, 1,
       Verdict::kConverted},
      {"Latin II first, mostly UTF-8 after", DrawingOfTexts({{20, latin2}, {100, utf8}}), 1, true, 1, 1,
       Verdict::kLeftUnicode},
      // The reading that judges takes the first block's bytes from the reading of that block.
      {"no accented letter in the first block", DrawingOfTexts({{30, "PLAIN"}, {200, latin2}}), 2, false, 1, 0,
       Verdict::kConverted},
  };
  const ConversionOptions options = Options(true, true);
  for (const ReadingCase& c : cases) {
    for (const unsigned threads : kThreadCounts) {
      SCOPED_TRACE(testing::Message() << c.name << ", threads " << threads);
      ASSERT_GT(c.drawing.size(), 4 * kBlock);
      testing_support::CountedSource source(c.drawing);
      testing_support::StringSink sink;
      ExpectAgreement(c.drawing, options, [&] {
        PassOutcome outcome;
        const ProgressCallback progress = [&](int percent) { outcome.progress.push_back(percent); };
        ConvertStream(source, c.drawing.size(), sink, options, progress, &outcome.report, kBlock, threads);
        outcome.output = sink.data();
        return outcome;
      });
      EXPECT_EQ(source.bytes_read.load(), c.readings * c.drawing.size() + (c.first_block_again ? kBlock : 0));
      EXPECT_EQ(source.rewinds, c.rewinds);
      EXPECT_EQ(sink.restarts, c.restarts);
      ASSERT_EQ(reference::ConvertPass(c.drawing, options).report.verdict, c.verdict);
      if (c.verdict != Verdict::kConverted) {
        EXPECT_EQ(sink.data(), "");
      }
    }
  }
}

// A pass started on a thread while another pass there is still running, here from its
// progress, gets buffers of its own: were it given the running pass's buffers, it would
// write over the blocks of that pass.
TEST(ConvertStream, APassStartedWhileAnotherRunsOnItsThreadHasBuffersOfItsOwn) {
  std::mt19937 random(1218);
  // Drawings without an end mark, which a drawing made of several ends early.
  const auto drawing_of_size = [&](std::size_t size) {
    std::string drawing;
    while (drawing.size() < size) drawing += RandomDrawing(random);
    std::erase(drawing, '\x1a');
    return drawing;
  };
  const std::string outer = drawing_of_size(4000);
  const std::string inner = drawing_of_size(600);
  const ConversionOptions options = Options(true, true);
  const std::string inner_expected = reference::ConvertPass(inner, options).output;
  for (const unsigned threads : kThreadCounts) {
    SCOPED_TRACE(threads);
    int inner_runs = 0;
    testing_support::StringSource source(outer);
    testing_support::StringSink sink;
    const ProgressCallback progress = [&](int) {
      ++inner_runs;
      EXPECT_EQ(RunPass(inner, options, 64, threads).output, inner_expected);
    };
    ConvertStream(source, outer.size(), sink, options, progress, nullptr, 64, threads);
    EXPECT_GT(inner_runs, 0);
    EXPECT_EQ(sink.data(), reference::ConvertPass(outer, options).output);
  }
}

// A drawing of texts in Latin II, mostly, and in CP1250 in a random order: a text that
// got another text's vote would be converted when it should not be, or the other way round.
std::string MixedPagesDrawing(std::mt19937& random) {
  static const std::vector<std::string> kTexts = {
      "1\r\np\xFD\xA1\x9Fka\r\n",       // "příčka" in Latin II
      "1\r\n\xE6" "achta \xA7" "ez\r\n",  // "Šachta řez"
      "1\r\nPLAIN\r\n",
      "1\r\np\xF8\xED\xE8ka\r\n",       // "příčka" in CP1250
  };
  std::string drawing = "0\r\nSECTION\r\n2\r\nENTITIES\r\n";
  for (std::size_t n = 20 + random() % 40; n > 0; --n) drawing += kTexts[random() % kTexts.size()] + "62\r\n3\r\n";
  return drawing + "0\r\nEOF\r\n";
}

// The reading that converts takes each text's vote from the reading that judged: a vote
// given to the wrong text converts it when it should not be, or the other way round.
TEST(ConvertStream, AgreesWithTheReferenceOnTextsInBothPages) {
  std::mt19937 random(2012);
  const std::vector<ConversionOptions> option_sets = RandomOptionSets();
  for (int i = 0; i < static_cast<int>(testing_support::ScaledCount(600)); ++i) {
    const std::string drawing = MixedPagesDrawing(random);
    const ConversionOptions& options = option_sets[static_cast<std::size_t>(i) % option_sets.size()];
    const std::size_t buffer_size = kBufferSizes[static_cast<std::size_t>(i) % std::size(kBufferSizes)];
    const unsigned threads = i % 4 < 2 ? 4 : 1;
    SCOPED_TRACE(testing::Message() << "drawing " << testing::PrintToString(drawing) << ", buffer " << buffer_size
                                    << ", options " << static_cast<std::size_t>(i) % option_sets.size()
                                    << ", threads " << threads);
    ExpectAgreement(drawing, options, [&] { return RunPass(drawing, options, buffer_size, threads); });
  }
}

// The votes of `drawing`'s texts as the reading that judges it in blocks of `block_size`
// bytes records them.
PassTotals JudgedInBlocks(const std::string& drawing, const ConversionOptions& options, std::size_t block_size) {
  testing_support::StringSource source(drawing);
  testing_support::StringSink nowhere;
  PipelineBuffers buffers(block_size, 2);
  return ConvertInBlocks(source, drawing.size(), nowhere, options, DrawingPlan::Watch(), nullptr, {}, buffers);
}

// The output of the reading that converts `drawing` in blocks of `block_size` bytes with the
// votes that `judged` recorded.
std::string ConvertedInBlocks(const std::string& drawing, const ConversionOptions& options, const DrawingPlan& plan,
                              const PassTotals& judged, std::size_t block_size) {
  testing_support::StringSource source(drawing);
  testing_support::StringSink sink;
  PipelineBuffers buffers(block_size, 2);
  ConvertInBlocks(source, drawing.size(), sink, options, plan, &judged.votes(), {}, buffers);
  return sink.data();
}

// Should the reading that converts cut its blocks where the judging one did not, its blocks
// vote for their texts themselves rather than take votes meant for other texts.
TEST(ConvertInBlocks, BlocksThatTheJudgingReadingDidNotCutVoteForThemselves) {
  std::mt19937 random(2013);
  const ConversionOptions options = Options(true, true);
  const DrawingPlan plan{.source = true, .neither = true, .colors = true};
  for (int i = 0; i < 200; ++i) {
    const std::string drawing = MixedPagesDrawing(random);
    const std::size_t other_size = 65 + static_cast<std::size_t>(i) % 50;
    ASSERT_EQ(ConvertedInBlocks(drawing, options, plan, JudgedInBlocks(drawing, options, 64), other_size),
              ConvertedInBlocks(drawing, options, plan, JudgedInBlocks(drawing, options, other_size), other_size))
        << testing::PrintToString(drawing) << ", blocks of " << other_size;
  }
}

}  // namespace
}  // namespace kalvoro
