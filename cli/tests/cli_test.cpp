/*
 * Drives the kalvoro-cli program through its command line and checks what a user would see: exit
 * status, standard output, standard error and the files left in the folder. Most tests are tables
 * of cases that start from a fresh scratch folder, write a small drawing, run the program once
 * through RunCli and compare bytes. The drawings are DXF fragments, pairs of a group code line and
 * a value line, where code 1 holds a text, 8 a layer name and 62 a colour. Status 0 means success,
 * 1 that some file failed, and 2 bad usage.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "cli_runner.h"
#include "scratch_folder.h"

namespace {

using namespace kalvoro::testing_support;

// The missing file stands in the middle, so b.dxf shows that the run goes on after a failure while
// the status still tells of it.
TEST(KalvoroCli, ConvertsEveryFileAndReportsEachFailure) {
  ScratchFolder folder;
  folder.Write("a.dxf", kCliOriginal);
  folder.Write("b.dxf", kCliOriginal);
  const CliResult result = RunCli(folder, "-q a.dxf missing.dxf b.dxf");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvoro-cli: missing.dxf: File not found\n");
  EXPECT_EQ(folder.Read("a.dxf"), kCliConverted);
  EXPECT_EQ(folder.Read("b.dxf"), kCliConverted);
  EXPECT_EQ(folder.Read("a.old"), kCliOriginal);
}

// Each case converts one drawing with other switches and compares the whole result, then whether
// a.old was made. Several spellings of one direction must give the same bytes.
TEST(KalvoroCli, SwitchesChooseDirectionsAndBackup) {
  // The header names ANSI_1252 although the texts are in Latin II, with \x9F for č and \xA0 for á.
  // It holds a layer name as well as a text, so the cases can tell apart what is converted and
  // whether the header follows.
  const std::string named = "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1252\r\n  8\r\nVRSTVA \x9F\xA0ra\r\n  1\r\n\x9F\r\n";
  struct Case {
    std::string arguments, input, expected;
    bool backup;
  };
  // In the default direction č goes from \x9F to \xE8, š from \xE7 to \x9A, and colour 1 becomes
  // 11; the other way colour 1 becomes 9, so the two colour directions do not undo each other. A
  // changed colour loses its padding, while -k off keeps "     1" as it was. One of --from and
  // --to is enough, since the other page follows from it, and both may stand beside a -c that
  // agrees with them. Page names may be in any letter case.
  const Case cases[] = {
      {"", kCliOriginal, kCliConverted, true},
      {"--no-backup", kCliOriginal, kCliConverted, false},
      {"-c off -k off --no-backup", kCliOriginal, "  1\r\n\x9F\x65\xE7tiny\r\n 62\r\n     1\r\n", false},
      {"--codepage=wl --colors=as", "  1\r\n\xE8\x65\x9Atiny\r\n 62\r\n     1\r\n",
       "  1\r\n\x9F\x65\xE7tiny\r\n 62\r\n9\r\n", true},
      {"-c 1250:852 -k autocad:spirit", "  1\r\n\xE8\x65\x9Atiny\r\n 62\r\n     1\r\n",
       "  1\r\n\x9F\x65\xE7tiny\r\n 62\r\n9\r\n", true},
      {"--codepage=852:1250 --colours=spirit:autocad", kCliOriginal, kCliConverted, true},
      {"-c 852:1250 -k off", kCliOriginal, "  1\r\n\xE8\x65\x9Atiny\r\n 62\r\n     1\r\n", true},
      {"--from 852 --to 1250", kCliOriginal, kCliConverted, true},
      {"--from=CP852 -c 852:1250", kCliOriginal, kCliConverted, true},
      {"--to cp1250", kCliOriginal, kCliConverted, true},
      {"--from 1250 -k as", "  1\r\n\xE8\x65\x9Atiny\r\n 62\r\n     1\r\n", "  1\r\n\x9F\x65\xE7tiny\r\n 62\r\n9\r\n", true},
      {"-c wl --to Cp852 --from cP1250 -k as", "  1\r\n\xE8\x65\x9Atiny\r\n 62\r\n     1\r\n",
       "  1\r\n\x9F\x65\xE7tiny\r\n 62\r\n9\r\n", true},
      {"--codepage=wl", kCliOriginal, kCliOriginal, false},  // in Latin II already
      {"-n", kCliOriginal, kCliOriginal, false},
      {"", named, "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n  8\r\nVRSTVA \xE8\xE1ra\r\n  1\r\n\xE8\r\n", true},
      {"--keep-header", named, "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1252\r\n  8\r\nVRSTVA \xE8\xE1ra\r\n  1\r\n\xE8\r\n", true},
      // A name left in Latin II keeps the header from naming CP1250.
      {"--group-1-only", named, "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1252\r\n  8\r\nVRSTVA \x9F\xA0ra\r\n  1\r\n\xE8\r\n", true},
      {"--all-text", named, "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n  8\r\nVRSTVA \xE8\xE1ra\r\n  1\r\n\xE8\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ScratchFolder folder;
    folder.Write("a.dxf", c.input);
    EXPECT_EQ(RunCli(folder, c.arguments + " a.dxf").status, 0);
    EXPECT_EQ(folder.Read("a.dxf"), c.expected);
    // A drawing left as it was gets no backup, even in the cases without --no-backup.
    EXPECT_EQ(folder.Exists("a.old"), c.backup);
    EXPECT_FALSE(folder.Exists("tremol.&&&"));
  }
}

// The plain tables turn %%c into the byte \xDD, the degree sign into a space, and swap the
// direction of the angle quotes. With --complete-tables the code stays, \xF8 becomes \xB0 and the
// quotes keep their direction.
TEST(KalvoroCli, CompleteTablesLeaveTheDiameterCodeAndMapTheDegreeSignOnlyWhenAsked) {
  const std::string drawing = "  1\r\n%%c16\r\n  1\r\n45\xF8\r\n  1\r\n\xAE\xA7\xA0k\xAF\r\n";
  struct Case {
    std::string arguments, input, expected;
  };
  // The literal is split after "\xDD" because the escape would otherwise take in the digits 16.
  // The last case feeds the second one's result back with -c wl and expects the first drawing
  // again, so the complete tables can be undone for these characters.
  const Case cases[] = {
      {"", drawing, "  1\r\n\xDD" "16\r\n  1\r\n45 \r\n  1\r\n\xBB\x9E\xE1k\xAB\r\n"},
      {"--complete-tables", drawing, "  1\r\n%%c16\r\n  1\r\n45\xB0\r\n  1\r\n\xAB\x9E\xE1k\xBB\r\n"},
      {"--complete-tables -c wl", "  1\r\n%%c16\r\n  1\r\n45\xB0\r\n  1\r\n\xAB\x9E\xE1k\xBB\r\n", drawing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ScratchFolder folder;
    folder.Write("a.dxf", c.input);
    EXPECT_EQ(RunCli(folder, c.arguments + " -q a.dxf").status, 0);
    EXPECT_EQ(folder.Read("a.dxf"), c.expected);
  }
}

// The version itself is left open: the output must start with the program's name and a space, and
// both spellings must print the same.
TEST(KalvoroCli, NamesItsVersionForBothSpellings) {
  ScratchFolder folder;
  const CliResult long_form = RunCli(folder, "--version");
  const CliResult short_form = RunCli(folder, "-V");
  EXPECT_EQ(short_form.status, 0);
  EXPECT_EQ(long_form.out.rfind("kalvoro-cli ", 0), 0u) << long_form.out;
  EXPECT_EQ(short_form.out, long_form.out);
}

// Bad usage has to be found before any drawing is touched, even where a.dxf stands before the
// faulty option.
TEST(KalvoroCli, RejectsBadUsageWithStatus2) {
  struct Case {
    std::string arguments, message;
  };
  // Long options may be shortened as long as one fits, so --n fails with its three candidates
  // listed. Where an option is known but does not fit the others, the message uses its long name
  // even if the short one was given: -p is reported as '--keep-date', -0 as '--null' and -k as
  // '--colors'. A missing value is reported under the spelling used, as in '-c'. Unlike page
  // names, directions must be in lower case, so SA is refused.
  const Case cases[] = {
      {"", "kalvoro-cli: no FILE given\n"},
      {"--codepage=xx a.dxf", "kalvoro-cli: invalid code page direction 'xx' (852:1250, 1250:852, lw, wl or off)\n"},
      {"-c 852 a.dxf", "kalvoro-cli: invalid code page direction '852' (852:1250, 1250:852, lw, wl or off)\n"},
      {"-k spirit:spirit a.dxf",
       "kalvoro-cli: invalid colour direction 'spirit:spirit' (spirit:autocad, autocad:spirit, sa, as or off)\n"},
      {"-k SA a.dxf", "kalvoro-cli: invalid colour direction 'SA' (spirit:autocad, autocad:spirit, sa, as or off)\n"},
      {"--bogus a.dxf", "kalvoro-cli: unrecognized option '--bogus'\n"},
      {"a.dxf -c", "kalvoro-cli: option '-c' needs a value\n"},
      {"a.dxf --colors", "kalvoro-cli: option '--colors' needs a value\n"},
      {"-j 0 a.dxf", "kalvoro-cli: invalid number of jobs '0' (a whole number from 1)\n"},
      {"--jobs=4x a.dxf", "kalvoro-cli: invalid number of jobs '4x' (a whole number from 1)\n"},
      {"-x.dxf", "kalvoro-cli: invalid option -- 'x' (a FILE whose name starts with '-' goes after '--')\n"},
      {"--help=foo", "kalvoro-cli: option '--help' doesn't allow an argument\n"},
      {"--json=yes a.dxf", "kalvoro-cli: option '--json' doesn't allow an argument\n"},
      {"--n a.dxf", "kalvoro-cli: option '--n' is ambiguous; possibilities: '--no-backup' '--null' '--numeric-progress'\n"},
      {"--bogus=1 a.dxf", "kalvoro-cli: unrecognized option '--bogus=1'\n"},
      {"-0 a.dxf", "kalvoro-cli: option '--null' needs --files-from\n"},
      {"--from 852 --to 852 a.dxf", "kalvoro-cli: --from and --to name the same code page\n"},
      {"--to=1250 --from=1250 a.dxf", "kalvoro-cli: --from and --to name the same code page\n"},
      {"--from 437 a.dxf", "kalvoro-cli: unsupported code page '437' (CP852, 852, CP1250 or 1250)\n"},
      {"--to cp a.dxf", "kalvoro-cli: unsupported code page 'cp' (CP852, 852, CP1250 or 1250)\n"},
      {"-c wl --from 852 a.dxf", "kalvoro-cli: --from and --to contradict --codepage\n"},
      {"--to 1250 -c off a.dxf", "kalvoro-cli: --from and --to contradict --codepage\n"},
      {"--files-from=- -", "kalvoro-cli: standard input cannot carry both the list of names and a drawing\n"},
      {"--json -", "kalvoro-cli: --json cannot share standard output with the drawing of '-'\n"},
      {"--restore -c lw a.dxf", "kalvoro-cli: option '--restore' takes no conversion option such as '--codepage'\n"},
      {"-k off --restore a.dxf", "kalvoro-cli: option '--restore' takes no conversion option such as '--colors'\n"},
      {"--restore --no-backup a.dxf", "kalvoro-cli: option '--restore' takes no conversion option such as '--no-backup'\n"},
      {"--backup --restore a.dxf", "kalvoro-cli: option '--restore' takes no conversion option such as '--backup'\n"},
      {"--restore -p a.dxf", "kalvoro-cli: option '--restore' takes no conversion option such as '--keep-date'\n"},
      {"--restore --force a.dxf", "kalvoro-cli: option '--restore' takes no conversion option such as '--force'\n"},
      {"--restore --group-1-only a.dxf",
       "kalvoro-cli: option '--restore' takes no conversion option such as '--group-1-only'\n"},
      {"--restore -", "kalvoro-cli: option '--restore' needs files; standard input has no backup\n"},
      {"--restore", "kalvoro-cli: no FILE given\n"},
  };
  // One folder serves all cases, as none of them may write to it; the check after the loop would
  // show a conversion by any of them.
  ScratchFolder folder;
  folder.Write("a.dxf", kCliOriginal);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const CliResult result = RunCli(folder, c.arguments);
    EXPECT_EQ(result.status, 2);
    // Compares the first line with its line end, and lets more text follow. If there is no line
    // end, npos + 1 wraps to 0, the substring is empty and the case fails.
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), c.message);
  }
  EXPECT_EQ(folder.Read("a.dxf"), kCliOriginal);
}

// After "--" the dash no longer starts an option. The backup takes over the dash with the rest of
// the name.
TEST(KalvoroCli, TakesANameStartingWithADashAfterTheEndOfOptions) {
  ScratchFolder folder;
  folder.Write("-x.dxf", kCliOriginal);
  EXPECT_EQ(RunCli(folder, "-q -- -x.dxf").status, 0);
  EXPECT_EQ(folder.Read("-x.dxf"), kCliConverted);
  EXPECT_EQ(folder.Read("-x.old"), kCliOriginal);
}

// The \x1a at the end of the input does not come out again: the output is exactly the converted
// drawing.
TEST(KalvoroCli, FiltersStandardInputToStandardOutput) {
  ScratchFolder folder;
  const CliResult result = RunCli(folder, "-", kCliOriginal + "\x1a");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kCliConverted);
  EXPECT_FALSE(folder.Exists("tremol.&&&"));
}

TEST(KalvoroCli, PrintsExactlyTheEnginesPercentages) {
  ScratchFolder folder;
  // One record is 10 bytes, so the loop stops at exactly 300 bytes, after 30 records. The expected
  // two lines depend on that size.
  std::string drawing;
  while (drawing.size() < 300) drawing += "0\r\nABCDE\r\n";
  folder.Write("a.dxf", drawing);
  const CliResult result = RunCli(folder, "--numeric-progress a.dxf");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "50\n100\n");
}

// The counts of the summary cover the drawings that were converted, and they are the same sort of
// counts in a dry run as in a real one.
TEST(KalvoroCli, ReportsWhatChangedWhenVerboseAndSumsUpTheRun) {
  ScratchFolder folder;
  folder.Write("a.dxf", kCliOriginal);
  // Its conversion would be itself: left unchanged.
  folder.Write("b.dxf", "  1\r\nplain\r\n");
  // Left unchanged, though a conversion would change its text: the summary counts nothing of it.
  folder.Write("c.dxf", "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n  1\r\n\x9F\r\n");
  // In Latin II \xC4 is a box-drawing line, which CP1250 lacks, so it becomes a space. That counts
  // both as a changed text and as a lost character.
  folder.Write("d.dxf", "  1\r\n\xC4\r\n");
  const CliResult dry = RunCli(folder, "-v -n a.dxf missing.dxf b.dxf c.dxf d.dxf");
  EXPECT_EQ(dry.status, 1);
  // Five files add up as follows: a and d are converted, b and c left unchanged, and missing.dxf
  // fails. The two changed texts are one each from a and d, the colour is from a, and the space is
  // from d. The summary is the last line of the output, hence back().
  EXPECT_EQ(Lines(dry.out).back(),
            "Summary (dry run, nothing written): 2 converted, 2 left unchanged, 1 failed; "
            "changed 2 text values and 1 colour values, 1 characters became spaces");
  const CliResult real = RunCli(folder, "-v a.dxf");
  EXPECT_EQ(Lines(real.out).back(),
            "Summary: 1 converted, 0 left unchanged, 0 failed; changed 1 text values and 1 colour values, "
            "0 characters became spaces");
}

// Standard output belongs to the drawing here, so a report on it would end up inside the converted
// file.
TEST(KalvoroCli, TheSummaryOfAFilterRunGoesToStandardError) {
  ScratchFolder folder;
  const CliResult result = RunCli(folder, "-v -", kCliOriginal);
  EXPECT_EQ(result.out, kCliConverted);
  EXPECT_NE(result.err.find("Summary: 1 converted"), std::string::npos) << result.err;
}

// The whole output is compared, so the wording, the order of the lines and the silence without -v
// are all fixed here.
TEST(KalvoroCli, ReportsWhatChangedWhenVerbose) {
  struct Case {
    std::string arguments, drawing, out;
  };
  const Case cases[] = {
      {"-v -n", kCliOriginal,
       "a.dxf: converted: 1 text values and 1 colour values changed, 0 colour values re-formatted, 0 characters "
       "without an equivalent, 0 %% codes resolved, header unchanged (dry run, nothing written)\n"
        "Summary (dry run, nothing written): 1 converted, 0 left unchanged, 0 failed; changed 1 text values and "
        "1 colour values, 0 characters became spaces\n"},
      {"-v", "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1252\r\n  1\r\nSklon 45\xF8 %%c\r\n 62\r\n   256\r\n  1\r\n\xC4\r\n",
       "a.dxf: converted: 2 text values and 0 colour values changed, 1 colour values re-formatted, 2 characters "
       "without an equivalent, 1 %% codes resolved, header updated, 1 texts of symbols without a code page of "
       "their own followed the drawing\n"
       "a.dxf: 2 characters without an equivalent became spaces, the first on lines 6, 10\n"
        "Summary: 1 converted, 0 left unchanged, 0 failed; changed 2 text values and 0 colour values, 2 characters "
        "became spaces\n"},
      {"", kCliOriginal, ""},
      {"-q", "  9\r\n$ACADVER\r\n  1\r\nAC1021\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ScratchFolder folder;
    folder.Write("a.dxf", c.drawing);
    const CliResult result = RunCli(folder, c.arguments + " a.dxf");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
  }
}

// The reason is printed even without -v, since a user would otherwise take the drawing for
// converted; a conversion that went through says nothing.
TEST(KalvoroCli, SaysWhyADrawingIsLeftUnchanged) {
  const std::string modern = "  9\r\n$ACADVER\r\n  1\r\nAC1024\r\n  1\r\nP\xC5\x99\xC3\xAD\r\n";
  // The text still holds \x9F, the Latin II č, so it is the header's ANSI_1250 that makes the
  // drawing count as converted.
  const std::string converted = "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n  1\r\n\x9F\r\n";
  struct Case {
    std::string arguments, drawing, out, result;
  };
  // --force overrules the header's claim and turns \x9F into \xE8, but it does not overrule the
  // Unicode check, so the modern drawing stays as it was in both of its cases.
  const Case cases[] = {
      {"", modern,
       "a.dxf: left unchanged: its texts are Unicode (UTF-8), written by a CAD program of 2007 or later\n", modern},
      {"--force", modern,
       "a.dxf: left unchanged: its texts are Unicode (UTF-8), written by a CAD program of 2007 or later\n", modern},
      {"", converted, "a.dxf: left unchanged: it looks already converted to CP1250 ($DWGCODEPAGE is ANSI_1250)\n",
       converted},
      {"-n", converted,
       "a.dxf: left unchanged: it looks already converted to CP1250 ($DWGCODEPAGE is ANSI_1250) (dry run, nothing "
       "written)\n",
       converted},
      {"--force", converted, "", "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n  1\r\n\xE8\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments + " " + c.drawing);
    ScratchFolder folder;
    folder.Write("a.dxf", c.drawing);
    const CliResult result = RunCli(folder, c.arguments + " a.dxf");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(folder.Read("a.dxf"), c.result);
    // A backup exists exactly when the drawing's bytes changed.
    EXPECT_EQ(folder.Exists("a.old"), c.result != c.drawing);
  }
}

// Covers what decides whether a drawing is converted and whether its header follows: the texts
// themselves, the version in $ACADVER and the switches.
TEST(KalvoroCli, SaysWhatTheDrawingCheckFoundAndWhatItLeft) {
  // The layer name is KÓTY and the text is Příčný, both in Latin II under a header that names
  // another page.
  const std::string named = "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1252\r\n  8\r\nK\xE0TY\r\n  1\r\nP\xFD\xA1\x9F\x6E\xEC\r\n";
  // The version is older than those that write Unicode, but the bytes of the text are UTF-8, so
  // the version alone cannot settle the matter.
  const std::string older_utf8 = "  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n  1\r\nP\xC5\x99\xC3\xAD\xC4\x8Dn\xC3\xBD\r\n";
  const std::string modern = "  9\r\n$ACADVER\r\n  1\r\nAC1021\r\n  1\r\nP\xC5\x99\xC3\xAD\xC4\x8Dn\xC3\xBD\r\n 62\r\n     1\r\n";
  const std::string unicode = "a.dxf: left unchanged: its texts are Unicode (UTF-8), written by a CAD program of 2007 or later\n";
  struct Case {
    std::string arguments, drawing, said, result;
  };
  // Forcing the older drawing reads its UTF-8 bytes one at a time: ř is C5 99, where C5 becomes a
  // space and 99, which is Ö in Latin II, becomes D6. The modern drawing resists --force because
  // of its version, yet with -c off its colour 1 still becomes 11. A drawing with plain ASCII
  // texts is converted for its colour, and its header stays because nothing showed its code page.
  const Case cases[] = {
      // Names left in Latin II: the header keeps its value, and the report counts them.
      {"--group-1-only", named,
       "header unchanged, 1 texts outside group code 1 left unconverted (1 name or text outside group code 1 was "
       "left in Latin II)\n",
       "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1252\r\n  8\r\nK\xE0TY\r\n  1\r\nP\xF8\xED\xE8n\xFD\r\n"},
      {"", named, "header updated\n",
       "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n  8\r\nK\xD3TY\r\n  1\r\nP\xF8\xED\xE8n\xFD\r\n"},
      {"", "  1\r\nA-A\r\n 62\r\n     1\r\n", "header unchanged (nothing showed its code page)\n",
       "  1\r\nA-A\r\n 62\r\n11\r\n"},
      {"", older_utf8, unicode, older_utf8},
      // Read as Latin II, the box-drawing parts of the UTF-8 pairs have no CP1250 equivalent.
      {"--force", older_utf8, "header unchanged, 1 texts of symbols without a code page of their own followed the drawing\n",
       "  9\r\n$ACADVER\r\n  1\r\nAC1015\r\n  1\r\nP \xD6 \xBA \x8Fn \xAF\r\n"},
      {"--force", modern, unicode, modern},
      // Colours alone touch no text, whatever the drawing's version.
      {"-c off", modern, "header unchanged\n",
       "  9\r\n$ACADVER\r\n  1\r\nAC1021\r\n  1\r\nP\xC5\x99\xC3\xAD\xC4\x8Dn\xC3\xBD\r\n 62\r\n11\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments + " " + c.drawing);
    ScratchFolder folder;
    folder.Write("a.dxf", c.drawing);
    const CliResult result = RunCli(folder, "-v " + c.arguments + " a.dxf");
    EXPECT_EQ(result.status, 0);
    // The first line is the one about the drawing; the summary that -v adds comes after it.
    const std::string said = result.out.substr(0, result.out.find('\n') + 1);
    // Only the end is compared, so the counts at the start of a "converted" line are left to other
    // tests. For a drawing left unchanged the expected text is the whole line.
    EXPECT_TRUE(said.ends_with(c.said)) << said;
    EXPECT_EQ(folder.Read("a.dxf"), c.result);
  }
}

TEST(KalvoroCli, DeclaresTheCodePageOfADrawingWithoutOneOnlyWhenAsked) {
  // The header section has a version but no $DWGCODEPAGE. The lines end in LF, while the converted
  // drawing has CR LF throughout.
  const std::string header = "0\nSECTION\n2\nHEADER\n9\n$ACADVER\n1\nAC1009\n0\nENDSEC\n";
  const std::string texts = "0\nSECTION\n2\nENTITIES\n0\nTEXT\n1\n\x9F\x65\xE7tiny\n0\nENDSEC\n0\nEOF\n";
  // Stops before the ENDSEC that closes the header, because the declaration goes in at that point,
  // after the last header variable.
  const std::string converted_header = "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$ACADVER\r\n1\r\nAC1009\r\n";
  const std::string converted_texts =
      "0\r\nENDSEC\r\n0\r\nSECTION\r\n2\r\nENTITIES\r\n0\r\nTEXT\r\n1\r\n\xE8\x65\x9Atiny\r\n0\r\nENDSEC\r\n0\r\nEOF\r\n";
  const std::string declared = converted_header + "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n" + converted_texts;
  const std::string report = "a.dxf: converted: 1 text values and 0 colour values changed, 0 colour values re-formatted, "
                             "0 characters without an equivalent, 0 %% codes resolved, header ";
  struct Case {
    std::string arguments, out, result;
  };
  // The dry run reports "declared" as the real one does and leaves the LF drawing alone. Without
  // the option the texts are converted all the same, and the header is reported as unchanged.
  const Case cases[] = {
      {"--declare-code-page", report + "declared\n", declared},
      {"--declare-code-page -j 1", report + "declared\n", declared},
      {"--declare-code-page -n", report + "declared (dry run, nothing written)\n", header + texts},
      {"", report + "unchanged\n", converted_header + converted_texts},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ScratchFolder folder;
    folder.Write("a.dxf", header + texts);
    CliResult result = RunCli(folder, "-v " + c.arguments + " a.dxf");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out.substr(0, result.out.find('\n') + 1), c.out);
    EXPECT_EQ(folder.Read("a.dxf"), c.result);
    // A second run finds the code page it declared, and the drawing in it.
    result = RunCli(folder, c.arguments + " a.dxf");
    // Converting twice would garble the texts. The last case shows that a second run holds back
    // even where no header names the code page.
    EXPECT_EQ(folder.Read("a.dxf"), c.result);
  }
  ScratchFolder folder;
  folder.Write("a.dxf", header + texts);
  const CliResult json = RunCli(folder, "--json -n --declare-code-page a.dxf");
  // A declared header is kept apart from an updated one: the first adds the variable, the second
  // changes a value that was there.
  EXPECT_NE(json.out.find("\"header_updated\":false,\"header_declared\":true,"), std::string::npos) << json.out;
  const CliResult filtered = RunCli(folder, "--declare-code-page -", header + texts);
  // The filter must give the same bytes as the conversion of a file.
  EXPECT_EQ(filtered.out, declared);
}

// A drawing whose conversion would equal itself must not be rewritten: its bytes, its date and an
// earlier backup all stay.
TEST(KalvoroCli, LeavesADrawingThatNeedsNothingAsItWasAndSaysSo) {
  // Nothing here is open to change: the texts are ASCII, the lines end in CR LF, and colour 7 has
  // no padding and keeps its value.
  const std::string plain = "  0\r\nLINE\r\n  8\r\nWALLS\r\n 62\r\n7\r\n  1\r\nPLAN 1:50\r\n";
  const std::string with_lf = "  0\nLINE\n  8\nWALLS\n";
  struct Case {
    std::string arguments, out;
  };
  const std::string left = "a.dxf: left unchanged: nothing to convert";
  const Case cases[] = {
      {"", left + "\n"},
      {"-v", left + "\nSummary: 0 converted, 1 left unchanged, 0 failed; changed 0 text values and 0 colour values, "
                    "0 characters became spaces\n"},
      {"-n", left + " (dry run, nothing written)\n"},
      {"-q", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ScratchFolder folder;
    folder.Write("a.dxf", plain);
    // This text differs from the drawing, so a backup made without need would be noticed below.
    folder.Write("a.old", "an earlier backup");
    folder.Write("lf.dxf", with_lf);
    // The date is set back because a file written a moment ago and one rewritten now could carry
    // nearly the same time.
    std::filesystem::last_write_time(folder / "a.dxf",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(1));
    // Read back: a file system (or Wine) may keep the time in coarser units.
    const auto an_hour_ago = std::filesystem::last_write_time(folder / "a.dxf");
    const CliResult result = RunCli(folder, c.arguments + " a.dxf");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(folder.Read("a.dxf"), plain);
    EXPECT_EQ(std::filesystem::last_write_time(folder / "a.dxf"), an_hour_ago);
    EXPECT_EQ(folder.Read("a.old"), "an earlier backup");
    // Line ends that become CR LF are a change.
    EXPECT_EQ(RunCli(folder, c.arguments + " lf.dxf").status, 0);
    EXPECT_EQ(folder.Read("lf.dxf"), c.arguments == "-n" ? with_lf : "  0\r\nLINE\r\n  8\r\nWALLS\r\n");
    // The changed line ends are reason enough for a backup. The dry run writes neither the drawing
    // nor the backup.
    EXPECT_EQ(folder.Exists("lf.old"), c.arguments != "-n");
  }
  ScratchFolder folder;
  folder.Write("a.dxf", plain);
  const CliResult json = RunCli(folder, "--json a.dxf");
  EXPECT_EQ(json.status, 0);
  EXPECT_NE(json.out.find("\"outcome\":\"left unchanged\",\"reason\":\"left unchanged: nothing to convert\""),
            std::string::npos)
      << json.out;
  // With no earlier backup in this folder, the run must not create one for a drawing it leaves
  // alone.
  EXPECT_FALSE(folder.Exists("a.old"));
  EXPECT_FALSE(folder.Exists("tremol.&&&"));
}

// Replacing a backup loses the earlier content, so -v and -n tell of it. By default the run stays
// silent, and -q wins over -v.
TEST(KalvoroCli, SaysWhenARunReplacesAnEarlierBackup) {
  struct Case {
    std::string arguments;
    bool earlier_backup;
    std::string replaced_line;  // the line that names the replaced backup, empty for none
    std::string json;           // what --json says of it
  };
  const std::string replaced = "a.dxf: its earlier backup a.old was replaced";
  const std::string would = "a.dxf: its earlier backup a.old would be replaced (dry run, nothing written)";
  // With --no-backup the earlier backup is not touched and so not mentioned. JSON output gives
  // backup_replaced in place of the sentence, and a dry run sets it to true for what a real run
  // would replace.
  const Case cases[] = {
      {"-v", true, replaced, ""},
      {"-n", true, would, ""},
      {"-v -n", true, would, ""},
      {"", true, "", ""},
      {"-q -v", true, "", ""},
      {"-v", false, "", ""},
      {"-v --no-backup", true, "", ""},
      {"--json", true, "", "\"backup_replaced\":true"},
      {"--json -n", true, "", "\"backup_replaced\":true"},
      {"--json", false, "", "\"backup_replaced\":false"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments + (c.earlier_backup ? ", with an earlier backup" : ""));
    ScratchFolder folder;
    folder.Write("a.dxf", kCliOriginal);
    if (c.earlier_backup) folder.Write("a.old", "an earlier backup");
    const CliResult result = RunCli(folder, c.arguments + " a.dxf");
    EXPECT_EQ(result.status, 0);
    const std::vector<std::string> lines = Lines(result.out);
    // Looks for the words that both wordings share, so a notice in a case that should be silent is
    // caught whatever its exact text. The full line is compared after that.
    const bool named = std::find_if(lines.begin(), lines.end(), [](const std::string& line) {
                         return line.find("earlier backup") != std::string::npos;
                       }) != lines.end();
    EXPECT_EQ(named, !c.replaced_line.empty()) << result.out;
    if (!c.replaced_line.empty()) {
      EXPECT_NE(std::find(lines.begin(), lines.end(), c.replaced_line), lines.end());
    }
    if (!c.json.empty()) {
      EXPECT_NE(result.out.find(c.json), std::string::npos) << result.out;
    }
  }
}

// The last case has no option and serves as the counter-check: there the date must move away from
// the old one.
TEST(KalvoroCli, KeepsTheDateOfAConvertedDrawingWhenAsked) {
  for (const std::string arguments : {"-p", "--keep-date", "-p --no-backup", ""}) {
    SCOPED_TRACE(arguments);
    ScratchFolder folder;
    folder.Write("a.dxf", kCliOriginal);
    // A day is far more than the second allowed below, so a date that was kept cannot be confused
    // with that of a fresh write.
    std::filesystem::last_write_time(folder / "a.dxf",
                                     std::filesystem::file_time_type::clock::now() - std::chrono::hours(24));
    const auto a_day_ago = std::filesystem::last_write_time(folder / "a.dxf");
    EXPECT_EQ(RunCli(folder, arguments + " a.dxf").status, 0);
    EXPECT_EQ(folder.Read("a.dxf"), kCliConverted);
    // Within a second: Wine hands file times through the host in other units.
    const auto difference = std::filesystem::last_write_time(folder / "a.dxf") - a_day_ago;
    // The difference is signed, so both sides are bounded: a date moved backwards by more than a
    // second fails as well.
    EXPECT_EQ(difference < std::chrono::seconds(1) && difference > -std::chrono::seconds(1), !arguments.empty());
  }
}

// Bytes already read while checking the drawing must come out too, followed by the rest of the
// input. The texts hold a bare \n before their CR LF, which would show if the line ends were
// rewritten on the way.
TEST(KalvoroCli, PassesADrawingLeftUnchangedThroughTheFilterAsItCame) {
  // The drawing is longer than one read, and the pass stops reading at its version.
  std::string modern = "  9\r\n$ACADVER\r\n  1\r\nAC1027\r\n";
  while (modern.size() < 300000) modern += "  1\r\nP\xC5\x99\xC3\xAD\n\r\n 62\r\n     1\r\n";
  ScratchFolder folder;
  const CliResult result = RunCli(folder, "-", modern);
  EXPECT_EQ(result.status, 0);
  // Compared inside EXPECT_TRUE, since EXPECT_EQ would print both strings of 300000 bytes on a
  // mismatch.
  EXPECT_TRUE(result.out == modern);
  // The reason goes to standard error, because standard output carries the drawing.
  EXPECT_EQ(result.err, "-: left unchanged: its texts are Unicode (UTF-8), written by a CAD program of 2007 or later\n");
}

// The walk takes .dxf in either letter case at any depth shown here, and passes over names that
// start with a dot, both files and whole folders, as well as other extensions.
TEST(KalvoroCli, WalksFoldersOnlyWhenAskedAndSkipsHiddenEntries) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder / "tree/sub");
  std::filesystem::create_directories(folder / "tree/.hidden");
  folder.Write("tree/UPPER.DXF", kCliOriginal);
  folder.Write("tree/sub/lower.dxf", kCliOriginal);
  folder.Write("tree/.hidden/skip.dxf", kCliOriginal);
  folder.Write("tree/.dot.dxf", kCliOriginal);
  folder.Write("tree/notes.txt", kCliOriginal);

  // Without -r a folder counts as a file that cannot be converted, so the run fails and nothing
  // below the folder changes.
  const CliResult flat = RunCli(folder, "tree");
  EXPECT_EQ(flat.status, 1);
  EXPECT_EQ(folder.Read("tree/UPPER.DXF"), kCliOriginal);

  EXPECT_EQ(RunCli(folder, "-r --no-backup tree").status, 0);
  EXPECT_EQ(folder.Read("tree/UPPER.DXF"), kCliConverted);
  EXPECT_EQ(folder.Read("tree/sub/lower.dxf"), kCliConverted);
  EXPECT_EQ(folder.Read("tree/.hidden/skip.dxf"), kCliOriginal);
  EXPECT_EQ(folder.Read("tree/.dot.dxf"), kCliOriginal);
  EXPECT_EQ(folder.Read("tree/notes.txt"), kCliOriginal);
}

// Not even an unchanged copy of the drawing goes to standard output; the report on standard error
// is all there is.
TEST(KalvoroCli, DryRunOfAFilterWritesNothing) {
  ScratchFolder folder;
  const CliResult result = RunCli(folder, "-n -v -", kCliOriginal);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("-: converted: 1 text values and 1 colour values changed"), std::string::npos) << result.err;
}

// The comparison itself is done by ExpectDryRunAsRealRun: same status, same errors, same lines but
// for the marker, and an untouched folder after the dry run. The cases are the situations in which
// a forecast could easily go wrong.
TEST(KalvoroCli, DryRunForetellsEveryOutcomeOfARealRunAndWritesNothing) {
  namespace fs = std::filesystem;
  struct Case {
    std::string_view name;
    // A plain function pointer is enough, because the lambdas in the table capture nothing and
    // work on the folder they are given.
    void (*prepare)(const ScratchFolder&);
    std::string arguments;
    int status;
    bool names_apart_by_case = false;  // the status holds where p.dxf and p.DXF are two files
  };
  // p.dxf and p.DXF would both be backed up as p.old, so that run fails. One drawing reached by
  // two spellings of its path is no error, and neither are two hard links to one file.
  const Case cases[] = {
      {"a drawing that converts", [](const ScratchFolder&) {}, "d/PLAN.DXF", 0},
      {"a drawing named like its own backup", [](const ScratchFolder& f) { f.Write("d/PLAN.old", kCliOriginal); },
       "d/PLAN.old", 1},
      {"a name of the converter's working files", [](const ScratchFolder& f) { f.Write("d/x.&&&", kCliOriginal); },
       "d/x.&&&", 1},
      {"a kept copy left by an interrupted pass", [](const ScratchFolder& f) { f.Write("d/PLAN.DXF.kept.&&&", kCliOriginal); },
       "d/PLAN.DXF", 1},
      {"two drawings with one backup name in one run", [](const ScratchFolder& f) {
         f.Write("d/p.dxf", kCliOriginal);
         f.Write("d/p.DXF", kCliOriginal);
       },
       "d/p.dxf d/p.DXF", 1, true},
      {"one drawing named twice", [](const ScratchFolder&) {}, "d/PLAN.DXF ./d/PLAN.DXF", 0},
      {"hard-linked twins", [](const ScratchFolder& f) { fs::create_hard_link(PathFromUtf8(f / "d/PLAN.DXF"), PathFromUtf8(f / "d/TWIN.DXF")); },
       "d/PLAN.DXF d/TWIN.DXF", 0},
      {"a drawing that is not there", [](const ScratchFolder&) {}, "d/GONE.DXF", 1},
      {"a folder that is not there", [](const ScratchFolder&) {}, "e/PLAN.DXF", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    fs::create_directory(PathFromUtf8(folder / "d"));
    folder.Write("d/PLAN.DXF", kCliOriginal);
    // Runs after d/PLAN.DXF is written, since the hard link needs its target to exist.
    c.prepare(folder);
    const CliResult real = ExpectDryRunAsRealRun(folder, c.arguments);
    // On a file system that ignores case the two names are one file and the status may differ. The
    // dry run has still been compared with the real run by then.
    if (!c.names_apart_by_case || folder.TellsCaseApart()) {
      EXPECT_EQ(real.status, c.status) << real.err;
    }
  }
}

// "with space.dxf" can reach the program only through a list, since RunCli splits its arguments at
// spaces.
TEST(KalvoroCli, TakesTheNamesFromAListFile) {
  struct Case {
    std::string_view name;
    std::string arguments, list;
  };
  // The length is given because a string built from the bare literal would end at its first NUL.
  // It is 5 + 1 + 14 + 1 = 21 bytes with the last NUL and 20 without. The first list ends in an
  // empty line, which must not count as a name.
  const Case cases[] = {
      {"lines from a file", "--files-from=list.txt", "a.dxf\nwith space.dxf\n\n"},
      {"NUL-ended names on stdin", "--files-from=- -0", std::string("a.dxf\0with space.dxf\0", 21)},
      {"NUL-ended, last one without its NUL", "--null --files-from=list.txt", std::string("a.dxf\0with space.dxf", 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write("a.dxf", kCliOriginal);
    folder.Write("with space.dxf", kCliOriginal);
    folder.Write("list.txt", c.list);
    // The list is handed over on standard input in all cases, though only --files-from=- reads it
    // from there.
    const CliResult result = RunCli(folder, c.arguments + " -v --no-backup", c.list);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder.Read("a.dxf"), kCliConverted);
    EXPECT_EQ(folder.Read("with space.dxf"), kCliConverted);
    EXPECT_NE(result.out.find("Summary: 2 converted"), std::string::npos) << result.out;
  }
  ScratchFolder folder;
  // A list that cannot be opened gives status 1, as a missing drawing does, and not the 2 of bad
  // usage.
  const CliResult missing = RunCli(folder, "--files-from=nowhere.txt");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kalvoro-cli: nowhere.txt: No such file or directory\n");
}

// The names must come out free of the byte order mark and of the \r before each line end; either
// one left in would make a name that no file has.
TEST(KalvoroCli, TakesListsAsWindowsProgramsWriteThem) {
  const std::string plan = "pl\xC3\xA1n.dxf", ctvrt = "\xC4\x8Dtvr\xC5\xA5.dxf";  // plán.dxf, čtvrť.dxf
  struct Case {
    std::string_view name;
    std::string list;
  };
  // The big-endian list has no line end after its last name, so that name must be taken at the end
  // of the data. The last list has no mark and must be read as UTF-8.
  const Case cases[] = {
      {"UTF-16 LE with CR LF", Utf16WithMark(u"pl\u00E1n.dxf\r\n\u010Dtvr\u0165.dxf\r\n", false)},
      {"UTF-16 BE", Utf16WithMark(u"pl\u00E1n.dxf\n\u010Dtvr\u0165.dxf", true)},
      {"UTF-8 with its mark and CR LF", "\xEF\xBB\xBF" + plan + "\r\n" + ctvrt + "\r\n"},
      {"UTF-8 with CR LF", plan + "\r\n" + ctvrt + "\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write(plan, kCliOriginal);
    folder.Write(ctvrt, kCliOriginal);
    folder.Write("list.txt", c.list);
    const CliResult result = RunCli(folder, "--files-from=list.txt -v --no-backup");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(folder.Read(plan), kCliConverted);
    EXPECT_EQ(folder.Read(ctvrt), kCliConverted);
    EXPECT_NE(result.out.find("Summary: 2 converted"), std::string::npos) << result.out;
  }
}

TEST(KalvoroCli, AnUnreadableNameInAListFailsAloneAndTheRestIsConverted) {
  ScratchFolder folder;
  folder.Write("a.dxf", kCliOriginal);
  folder.Write("b.dxf", kCliOriginal);
  folder.Write("list.txt", Utf16WithMark(u"a.dxf\r\nx\xDC00y.dxf\r\nb.dxf\r\n", false));
  const CliResult result = RunCli(folder, "--files-from=list.txt -q --no-backup");
  EXPECT_EQ(result.status, 1);
  // The message shows the name with U+FFFD, the bytes EF BF BD, in place of the stray unit. The
  // names before and after it are still converted.
  EXPECT_EQ(result.err, "kalvoro-cli: x\xEF\xBF\xBDy.dxf: unreadable in list.txt (not valid UTF-16)\n");
  EXPECT_EQ(folder.Read("a.dxf"), kCliConverted);
  EXPECT_EQ(folder.Read("b.dxf"), kCliConverted);
}

// Progress is measured over the bytes of the whole batch, so it does not start again with the
// second file.
TEST(KalvoroCli, NumericProgressOfABatchIsOnePercentageThatNeverGoesBack) {
  ScratchFolder folder;
  std::string small, large;
  while (small.size() < 1000) small += "0\r\nABCDE\r\n";
  while (large.size() < 3000) large += "0\r\nABCDE\r\n";
  folder.Write("small.dxf", small);
  folder.Write("large.dxf", large);
  // -q silences messages but not the percentages, which were asked for by an option of their own.
  for (const std::string quiet : {"", "-q "}) {
    SCOPED_TRACE(quiet);
    const CliResult result = RunCli(folder, quiet + "--numeric-progress -n small.dxf large.dxf");
    EXPECT_EQ(result.status, 0);
    std::vector<int> percentages;
    // stoi throws on a line that does not start with a number, so a message mixed into the
    // progress fails the test.
    for (const std::string& line : Lines(result.err)) percentages.push_back(std::stoi(line));
    ASSERT_FALSE(percentages.empty());
    // Strictly rising, so a percentage may not be printed twice either.
    for (std::size_t i = 1; i < percentages.size(); ++i) EXPECT_LT(percentages[i - 1], percentages[i]);
    // The small file is a quarter of the bytes: its end is the batch's 25 %.
    EXPECT_NE(std::find(percentages.begin(), percentages.end(), 25), percentages.end());
    EXPECT_EQ(percentages.back(), 100);
  }
}

}  // namespace
