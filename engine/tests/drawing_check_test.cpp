/*
 * Checks which drawings a conversion between Latin II and CP1250 leaves alone, and what it writes
 * for the ones it converts. Header() and Texts() build small DXF drawings in memory, and tables of
 * cases pair them with options and expected results. Judge() runs a drawing and keeps only the
 * report, which is enough for verdicts and reasons; ForEveryConvertingPass() also hands over the
 * output, for tests that compare the written bytes. Both are run over the same list of buffer
 * sizes, since neither a verdict nor an output byte may depend on how the input is cut into
 * pieces.
 */
#include "drawing_check.h"

#include <gtest/gtest.h>

#include <string>

#include "kalvoro/stream.h"
#include "memory_streams.h"
#include "pass_outcome.h"

namespace kalvoro {
namespace {

using testing_support::StringSink;
using testing_support::StringSource;

// Sizes this small cut lines, CR LF pairs and two-byte UTF-8 letters apart at many different
// places: at size 1 no two bytes of a letter arrive together. The default size stands first, so a
// failure there shows that the rule itself is wrong and not the handling of a cut.
constexpr std::size_t kBufferSizes[] = {kDefaultBufferSize, 1, 2, 3, 7};

// Runs the pass over `drawing` at every buffer size, on one thread and on four, expects it
// to convert, and hands each outcome to `check`.
template <typename Check>
void ForEveryConvertingPass(const std::string& name, const std::string& drawing, const ConversionOptions& options,
                            const Check& check) {
  for (const std::size_t buffer_size : kBufferSizes) {
    for (const unsigned threads : {1u, 4u}) {
      // The trace lasts until the end of the loop body, so it also labels the failures that
      // `check` reports from the caller's lambda.
      SCOPED_TRACE(name + ", buffer " + std::to_string(buffer_size) + ", threads " + std::to_string(threads));
      const testing_support::PassOutcome outcome = testing_support::RunPass(drawing, options, buffer_size, threads);
      // A wrong verdict does not end the pass: `check` still runs, and its failures show what was
      // written instead.
      EXPECT_EQ(outcome.report.verdict, Verdict::kConverted);
      check(outcome);
    }
  }
}

// Compared letter for letter with the report's reason, whether the version or the texts gave the
// drawing away. A change in the wording of the message has to be made here too.
constexpr char kUnicode[] =
    "left unchanged: its texts are Unicode (UTF-8), written by a CAD program of 2007 or later";

// Builds a header section, leaving out a variable whose value is empty. With both empty the
// section is still there but holds nothing, which differs from a drawing that has no header at
// all; the declaration cases need both kinds.
std::string Header(const std::string& version, const std::string& code_page) {
  std::string header = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n";
  if (!version.empty()) header += "  9\r\n$ACADVER\r\n  1\r\n" + version + "\r\n";
  if (!code_page.empty()) header += "  9\r\n$DWGCODEPAGE\r\n  3\r\n" + code_page + "\r\n";
  return header + "  0\r\nENDSEC\r\n";
}

// Puts each value into a TEXT entity of its own under group code 1, so that every value is one
// text in the counts of the report. An empty list gives an entities section without texts, for the
// cases that the header alone must decide.
std::string Texts(std::initializer_list<std::string> values) {
  std::string texts = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  for (const std::string& value : values) texts += "  0\r\nTEXT\r\n  1\r\n" + value + "\r\n";
  return texts + "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
}

// "Příčný řez A-A" in the two code pages and in UTF-8. Three of its letters in each code page
// sit at codes that are no such letter in the other (ý, for one, is 0xEC in Latin II and 0xFD
// in CP1250, where Latin II has ř), and only those tell the code page.
const std::string kLatin2 = "P\xFD\xA1\x9F\x6E\xEC \xFD\x65\xA7 A-A";
// The letter e is written as \x65 because a hex escape swallows every hex digit behind it: "\xF8e"
// would be one number too large for a char. The n after \xE8 is no hex digit and can stand as it
// is.
const std::string kCp1250 = "P\xF8\xED\xE8n\xFD \xF8\x65\x9E A-A";
// Each of the six accented letters takes two bytes here, a lead byte from 0xC3 to 0xC5 and a
// continuation byte, so the 14 characters make 20 bytes.
const std::string kUtf8 = "P\xC5\x99\xC3\xAD\xC4\x8Dn\xC3\xBD \xC5\x99\x65\xC5\xBE A-A";

// "lw" converts Latin II to CP1250 and "wl" converts back. Options not named here keep their
// defaults, so a case built this way also depends on those.
ConversionOptions Direction(const std::string& direction, bool force = false) {
  ConversionOptions options;
  options.code_page_direction = direction;
  options.force = force;
  return options;
}

// Returns the verdict and reason of a single run and drops whatever was written. It expects no
// verdict of its own, so it serves drawings that are left unchanged as well as converted ones.
ConversionReport Judge(const std::string& drawing, const ConversionOptions& options, std::size_t buffer_size) {
  StringSource source(drawing);
  StringSink sink;
  ConversionReport report;
  ConvertStream(source, drawing.size(), sink, options, {}, &report, buffer_size);
  return report;
}

// One drawing with the verdict and the exact reason expected for it. The reason is empty for a
// drawing that is converted.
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
  // One byte with two readings: a degree sign after a number is plausible and a letter ř there is
  // not, so these texts count as Latin II in both directions.
  const std::string degrees = "45\xF8";        // 45° in Latin II, where CP1250 reads 45ř
  // 0xDD has the form of a UTF-8 lead byte for two bytes and 0x8A that of a continuation byte, so
  // the pair decodes to U+074A. Valid UTF-8 alone therefore cannot prove that a text is Unicode.
  const std::string vyska = "V\xDD\x8AKA";     // VÝŠKA in CP1250, valid UTF-8 by chance
  // The literal is split because E is a hex digit and would otherwise become part of the escape
  // \x8E.
  const std::string nize = "N\xCD\x8E" "E";    // NÍŽE in CP1250, valid UTF-8 by chance
  const std::string dlzka = "D\xC5\x8EKA";     // DĹŽKA in CP1250, valid UTF-8 by chance
  // The same chance in the other code page: 0xD6 0xAC decodes to U+05AC, yet the text must be
  // taken for Latin II and converted.
  const std::string mic = "M\xD6\xAC";         // MÍČ in Latin II, valid UTF-8 by chance
  // The cases pin down which evidence wins. A version of AC1021 or later decides by itself, even
  // against force, while force does override texts in UTF-8, texts in the target page and the
  // header. Among texts the larger group wins: one in UTF-8 against two in Latin II is converted.
  // The header decides when there are no accented texts, or too little of them, as with the two
  // letters 0x9F and e; a whole Latin II phrase outweighs it.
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
      {"UTF-8 words without a version", Texts({kUtf8, "plain"}), Direction("lw"), Verdict::kLeftUnicode, kUnicode},
      {"UTF-8 words in CP1250 -> Latin II too", Texts({kUtf8}), Direction("wl"), Verdict::kLeftUnicode, kUnicode},
      {"UTF-8 words of an older drawing, forced", Header("AC1015", "") + Texts({kUtf8}), Direction("lw", true),
       Verdict::kConverted, ""},
      {"more texts in Latin II than in UTF-8", Texts({kUtf8, kLatin2, kLatin2}), Direction("lw"), Verdict::kConverted,
       ""},
      {"CP1250 capitals that are valid UTF-8 by chance", Header("AC1009", "") + Texts({vyska, nize, dlzka}),
       Direction("wl"), Verdict::kConverted, ""},
      {"the same drawing converted again", Header("AC1009", "") + Texts({vyska, nize, dlzka}), Direction("lw"),
       Verdict::kLeftAlreadyConverted, lw_done + " (3 texts with accented letters read as CP1250, none as Latin II)"},
      {"Latin II capitals that are valid UTF-8 by chance", Texts({mic}), Direction("lw"), Verdict::kConverted, ""},
      {"an overlong UTF-8 form", Texts({"\xC0\xAF"}), Direction("wl"), Verdict::kConverted, ""},
      {"plain ASCII texts", Texts({"A-A", "%%c 20"}), Direction("lw"), Verdict::kConverted, ""},
      {"ten texts 45 degrees in Latin II", Texts({degrees, degrees, degrees, degrees, degrees, degrees, degrees, degrees,
                                                  degrees, degrees}),
       Direction("lw"), Verdict::kConverted, ""},
      {"the degrees are Latin II converting back too", Texts({degrees, degrees}), Direction("wl"),
       Verdict::kLeftAlreadyConverted, wl_done + " (2 texts with accented letters read as Latin II, none as CP1250)"},
      {"a header naming the target decides without texts", Header("", "ansi_1250") + Texts({"plain"}),
       Direction("lw"), Verdict::kLeftAlreadyConverted, lw_done + " ($DWGCODEPAGE is ansi_1250)"},
      {"a header naming Latin II, converting back", Header("", "DOS852") + Texts({}), Direction("wl"),
       Verdict::kLeftAlreadyConverted, wl_done + " ($DWGCODEPAGE is DOS852)"},
      {"a header naming the target, forced", Header("", "ANSI_1250") + Texts({}), Direction("lw", true),
       Verdict::kConverted, ""},
      {"Latin II words outweigh a header naming the target", Header("AC1009", "ANSI_1250") + Texts({kLatin2}),
       Direction("lw"), Verdict::kConverted, ""},
      {"a header naming the target decides over two letters", Header("", "ANSI_1250") + Texts({"\x9F" "e"}),
       Direction("lw"), Verdict::kLeftAlreadyConverted, lw_done + " ($DWGCODEPAGE is ANSI_1250)"},
      {"a stale DOS852 header over CP1250 texts, kept", Header("", "DOS852") + Texts({kCp1250, kCp1250}),
       [] {
         ConversionOptions options;
         // Without this switch a stale header is reason enough to convert, since the header alone
         // is then put right, as a case of ConvertsEachTextByItsVote shows. With it there is
         // nothing left to change, so the drawing is left and the reason mentions the
         // contradiction. The direction stays at its default, whose target the expected reason
         // gives as CP1250.
         options.keep_header = true;
         return options;
       }(),
       Verdict::kLeftAlreadyConverted,
       lw_done + " (2 texts with accented letters read as CP1250, none as Latin II; the texts are CP1250 although "
                 "$DWGCODEPAGE is DOS852)"},
      {"a single CP1250 word is enough", Texts({"m\xEC\x9A\x9D" "ata"}), Direction("wl"), Verdict::kConverted, ""},
      {"a single short CP1250 text", Texts({"\x8Akola"}), Direction("lw"), Verdict::kLeftAlreadyConverted,
       lw_done + " (1 text with accented letters read as CP1250, none as Latin II)"},
      {"texts in CP1250, forced", Texts({kCp1250, kCp1250}), Direction("lw", true), Verdict::kConverted, ""},
      {"a mixed drawing is converted", Texts({kCp1250, kLatin2}), Direction("lw"), Verdict::kConverted, ""},
      {"names do not count when only group 1 is converted",
       "  8\r\n" + kCp1250 + "\r\n  8\r\n" + kCp1250 + "\r\n" + Texts({kLatin2}), Direction("lw"), Verdict::kConverted,
       ""},
      {"the code page switch off converts the colours alone", Header("", "ANSI_1250") + Texts({kCp1250, kCp1250}),
       [] {
         ConversionOptions options;
         // Header and texts both name the target here, which would leave the drawing unchanged if
         // the code page were converted. With the switch off that evidence must not hold back the
         // colours.
         options.code_page = false;
         return options;
       }(),
       Verdict::kConverted, ""},
      {"the code page switch off converts the colours of a 2007 drawing", Header("AC1021", "") + Texts({kUtf8}),
       [] {
         ConversionOptions options;
         // The version of a 2007 drawing, which even force does not override, stops only a
         // conversion of the code page. This case fails if the version is checked without looking
         // at the switch.
         options.code_page = false;
         return options;
       }(),
       Verdict::kConverted, ""},
  };
  for (const Case& c : cases) {
    // The verdict and the full reason, with its counts of texts, must come out the same at each
    // size; a letter lost at a cut would change the count or the vote.
    for (const std::size_t buffer_size : kBufferSizes) {
      SCOPED_TRACE(c.name + ", buffer " + std::to_string(buffer_size));
      const ConversionReport report = Judge(c.drawing, c.options, buffer_size);
      EXPECT_EQ(report.verdict, c.verdict);
      EXPECT_EQ(report.reason, c.reason);
    }
  }
}

// Each text is converted by its own vote; the texts that vote for neither page follow the
// drawing, and the header is put right where the texts contradict it.
TEST(DrawingCheck, ConvertsEachTextByItsVote) {
  // `left_in_target` counts the texts that were in the target page already and were passed through
  // as they are. `note` is the remark on a converted drawing, empty when there is nothing to
  // remark.
  struct OutputCase {
    std::string name;
    std::string drawing;
    ConversionOptions options;
    std::string expected;
    std::uint64_t left_in_target;
    std::string note;
  };
  // A colour that must come out exactly as it went in, since the texts around it vote for CP1250
  // and the colours then count as converted before.
  const std::string cp1250_colour = "  0\r\nLINE\r\n 62\r\n     1\r\n";
  // Leaves names, such as the layer names under group code 8, in their old code page. The header
  // may then not name CP1250, because part of the drawing is still Latin II.
  const auto group_1_only = [] {
    ConversionOptions options;
    options.all_text = false;
    return options;
  };
  // Converts names along with the texts of group code 1, so a drawing in which only group 1 was
  // converted earlier can be finished: K\xE0TY becomes K\xD3TY while the CP1250 text stays and is
  // counted as left.
  const auto all_text = [] {
    ConversionOptions options;
    options.all_text = true;
    return options;
  };
  // The vote of a text goes before the majority of the drawing. In the first case the second text
  // is CP1250 among Latin II ones and is kept, which gives the count of 1, while the last text
  // votes for neither page and follows the majority. In the second case two of three texts are
  // kept, so the count is 2, and the one Latin II text is converted all the same.
  const OutputCase cases[] = {
      {"a mixed drawing, mostly Latin II: symbols follow it",
       Texts({kLatin2, kCp1250, kLatin2, "45\xF8 \xB1"}), Direction("lw"),
       Texts({kCp1250, kCp1250, kCp1250, "45   "}), 1, ""},
      {"a mixed drawing, mostly CP1250: the colours were converted before",
       Texts({kCp1250, kLatin2, kCp1250}) + cp1250_colour, Direction("lw"),
       Texts({kCp1250, kCp1250, kCp1250}) + "  0\r\nLINE\r\n 62\r\n     1\r\n", 2, ""},
      {"a stale DOS852 header over CP1250 texts is put right alone",
       Header("AC1009", "DOS852") + Texts({kCp1250, kCp1250}) + cp1250_colour, Direction("lw"),
       Header("AC1009", "ANSI_1250") + Texts({kCp1250, kCp1250}) + cp1250_colour, 2,
       "the texts are CP1250 although $DWGCODEPAGE is DOS852"},
      {"Latin II texts under a header naming the target",
       Header("", "ANSI_1250") + Texts({kLatin2, kLatin2}), Direction("lw"),
       Header("", "ANSI_1250") + Texts({kCp1250, kCp1250}), 0,
       "the texts are Latin II although $DWGCODEPAGE is ANSI_1250"},
      {"a half-converted drawing: its names are finished, its group 1 left",
       Header("", "ANSI_1250") + "  8\r\nK\xE0TY\r\n  8\r\n\x9F\xA0ra\r\n" + Texts({kCp1250}), all_text(),
       Header("", "ANSI_1250") + "  8\r\nK\xD3TY\r\n  8\r\n\xE8\xE1ra\r\n" + Texts({kCp1250}), 1,
       "the texts are Latin II although $DWGCODEPAGE is ANSI_1250"},
      {"names left in Latin II keep the header from naming CP1250",
       Header("", "DOS852") + "  8\r\nK\xE0TY\r\n" + Texts({kLatin2}), group_1_only(),
       Header("", "DOS852") + "  8\r\nK\xE0TY\r\n" + Texts({kCp1250}), 0,
       "1 name or text outside group code 1 was left in Latin II"},
      {"a drawing without evidence is converted as the switches say", Texts({"A-A", "%%c"}), Direction("lw"),
       Texts({"A-A", "\xDD"}), 0, "nothing showed its code page"},
  };
  for (const OutputCase& c : cases) {
    ForEveryConvertingPass(c.name, c.drawing, c.options, [&](const testing_support::PassOutcome& outcome) {
      EXPECT_EQ(outcome.output, c.expected);
      EXPECT_EQ(outcome.report.texts_left_in_target, c.left_in_target);
      EXPECT_EQ(outcome.report.note, c.note);
    });
  }
}

// --declare-code-page adds $DWGCODEPAGE where a drawing has none: after $ACADVER, at the
// start of the header without one, or in a header of its own before the first section.
TEST(DrawingCheck, DeclaresTheTargetCodePageOnlyWhereItIsMissing) {
  // `declared` is true only where the variable was added. Rewriting the value of one that is
  // present leaves it false, even though the header changes.
  struct DeclarationCase {
    std::string name;
    std::string drawing;
    ConversionOptions options;
    std::string expected;
    bool declared;
  };
  const auto declaring = [](const std::string& direction) {
    ConversionOptions options = Direction(direction);
    options.declare_code_page = true;
    return options;
  };
  // Takes a function that changes one more option, so that a case shows only how it differs from a
  // plain declaring conversion to CP1250.
  const auto declaring_and = [&](const auto& change) {
    ConversionOptions options = declaring("lw");
    change(options);
    return options;
  };
  // $INSBASE follows the version so that the place of the insertion can be seen: directly behind
  // the value of $ACADVER, not at the end of the section. The group codes have no padding, and
  // they keep that form in the output although the line ends change.
  const std::string lf_header = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n9\n$INSBASE\n10\n0.0\n0\nENDSEC\n";
  const std::string lf_texts = "0\nSECTION\n2\nENTITIES\n0\nTEXT\n1\n" + kLatin2 + "\n0\nENDSEC\n0\nEOF\n";
  // The added lines have padded group codes and CR LF ends whatever the style of the drawing, so
  // the LF case expects them between lines without padding.
  const std::string code_page_lines = "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n";
  // Serves as a header newly put in and also as an empty header that has been filled, because both
  // must give the same bytes.
  const std::string new_header = "  0\r\nSECTION\r\n  2\r\nHEADER\r\n" + code_page_lines + "  0\r\nENDSEC\r\n";
  // Nothing is added in four situations: the variable is there already, the header is to be kept,
  // names stay in Latin II so that the declaration would be untrue, or the drawing has no section
  // to put a header before. Where there are two header sections, only the first gets the variable.
  const DeclarationCase cases[] = {
      {"after the version", Header("AC1009", "") + Texts({kLatin2}), declaring("lw"),
       "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n" + code_page_lines +
           "  0\r\nENDSEC\r\n" + Texts({kCp1250}),
       true},
      {"at the start of a header without a version", Header("", "") + Texts({kLatin2}), declaring("lw"),
       new_header + Texts({kCp1250}), true},
      {"in a new header before the first section", Texts({kLatin2}), declaring("lw"), new_header + Texts({kCp1250}),
       true},
      {"a new header after comments before the first section", "999\r\nplan\r\n" + Texts({kLatin2}),
       declaring("lw"), "999\r\nplan\r\n" + new_header + Texts({kCp1250}), true},
      {"DOS852 converting back", Header("AC1009", "") + Texts({kCp1250}), declaring("wl"),
       "  0\r\nSECTION\r\n  2\r\nHEADER\r\n  9\r\n$ACADVER\r\n  1\r\nAC1009\r\n  9\r\n$DWGCODEPAGE\r\n  3\r\n"
       "DOS852\r\n  0\r\nENDSEC\r\n" + Texts({kLatin2}),
       true},
      {"a drawing with LF line ends gets CR LF lines like all the others", lf_header + lf_texts, declaring("lw"),
       "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$ACADVER\r\n1\r\nAC1009\r\n" + code_page_lines +
           "9\r\n$INSBASE\r\n10\r\n0.0\r\n0\r\nENDSEC\r\n0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nTEXT\r\n1\r\n" + kCp1250 +
           "\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n",
       true},
      {"a drawing without evidence", Texts({"A-A"}), declaring("lw"), new_header + Texts({"A-A"}), true},
      {"only the first header section", Header("", "") + Header("", "") + Texts({kLatin2}), declaring("lw"),
       new_header + Header("", "") + Texts({kCp1250}), true},
      {"a code page that is present is only rewritten", Header("AC1009", "ANSI_1252") + Texts({kLatin2}),
       declaring("lw"), Header("AC1009", "ANSI_1250") + Texts({kCp1250}), false},
      {"a code page already naming the target, forced", Header("AC1009", "ANSI_1250") + Texts({kLatin2}),
       declaring_and([](ConversionOptions& o) { o.force = true; }), Header("AC1009", "ANSI_1250") + Texts({kCp1250}),
       false},
      {"without the switch nothing is added", Header("AC1009", "") + Texts({kLatin2}), Direction("lw"),
       Header("AC1009", "") + Texts({kCp1250}), false},
      {"--keep-header adds nothing", Texts({kLatin2}), declaring_and([](ConversionOptions& o) { o.keep_header = true; }),
       Texts({kCp1250}), false},
      {"names left in Latin II keep the code page undeclared", "  8\r\nK\xE0TY\r\n" + Texts({kLatin2}),
       declaring_and([](ConversionOptions& o) { o.all_text = false; }), "  8\r\nK\xE0TY\r\n" + Texts({kCp1250}),
       false},
      {"a drawing without sections", "  0\r\nTEXT\r\n  1\r\n" + kLatin2 + "\r\n", declaring("lw"),
       "  0\r\nTEXT\r\n  1\r\n" + kCp1250 + "\r\n", false},
  };
  for (const DeclarationCase& c : cases) {
    // The comparison covers the whole output, so a declaration inserted twice, or at a place that
    // shifts with the buffer size or the number of threads, fails here.
    ForEveryConvertingPass(c.name, c.drawing, c.options, [&](const testing_support::PassOutcome& outcome) {
      EXPECT_EQ(outcome.output, c.expected);
      EXPECT_EQ(outcome.report.header_declared, c.declared);
    });
  }
}

TEST(DrawingCheck, DeclaresNothingInADrawingLeftUnchanged) {
  ConversionOptions options = Direction("lw");
  options.declare_code_page = true;
  // The first drawing is left because its texts are CP1250 already, the second because of its
  // version. Both lack $DWGCODEPAGE, so the switch alone would have had a reason to add it.
  for (const std::string& drawing : {Header("AC1009", "") + Texts({kCp1250, kCp1250}), Header("AC1021", "") + Texts({kUtf8})}) {
    const testing_support::PassOutcome outcome = testing_support::RunPass(drawing, options, 7, 4);
    EXPECT_NE(outcome.report.verdict, Verdict::kConverted);
    EXPECT_FALSE(outcome.report.header_declared);
    // A drawing that is left gets no output at all, not a copy of its input; callers cannot take
    // the output for the drawing without looking at the verdict.
    EXPECT_EQ(outcome.output, "");
  }
}

TEST(DrawingCheck, StopsReadingAtTheVersionOfAModernDrawing) {
  // Data behind an end mark would make a converting pass refuse; a 2007 drawing is never
  // read that far.
  const std::string drawing = Header("AC1024", "") + Texts({"x"}) + "\x1a" + "more";
  // With small buffers the end mark has not been read when the version is known, with a larger one
  // it may already be in memory. The verdict must be the same in both situations.
  for (const std::size_t buffer_size : kBufferSizes) {
    EXPECT_EQ(Judge(drawing, Direction("lw"), buffer_size).verdict, Verdict::kLeftUnicode);
  }
}

TEST(DrawingCheck, NamesTheTargetCodePageOfEachDirection) {
  EXPECT_EQ(TargetCodePageName("lw"), "ANSI_1250");
  EXPECT_EQ(TargetCodePageName("wl"), "DOS852");
  EXPECT_EQ(IdentifyHeaderVariable("$ACADVER"), HeaderVariable::kVersion);
  EXPECT_EQ(IdentifyHeaderVariable("$DWGCODEPAGE"), HeaderVariable::kCodePage);
  // Variable names are matched in their exact letter case, unlike the code page values, of which
  // the cases above accept both ansi_1250 and ANSI_1250.
  EXPECT_EQ(IdentifyHeaderVariable("$dwgcodepage"), HeaderVariable::kNone);
  // A value has a meaning only together with its group code. SECTION counts under the structure
  // code and $ACADVER under the code for variable names; swapped, both are ordinary values, so a
  // text that happens to read the same cannot be mistaken for structure.
  EXPECT_EQ(NamedByValue(GroupCode::kStructure, "SECTION"), HeaderVariable::kSectionName);
  EXPECT_EQ(NamedByValue(GroupCode::kVariableName, "SECTION"), HeaderVariable::kNone);
  EXPECT_EQ(NamedByValue(GroupCode::kStructure, "$ACADVER"), HeaderVariable::kNone);
  EXPECT_EQ(NamedByValue(GroupCode::kVariableName, "$ACADVER"), HeaderVariable::kVersion);
}

}  // namespace
}  // namespace kalvoro
