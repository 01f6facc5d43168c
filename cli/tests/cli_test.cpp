#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "run_program.h"
#include "scratch_folder.h"

namespace {

using namespace kalvoro::testing_support;

const std::string kOriginal = "  1\r\n\x9F\x65\xE7tiny\r\n 62\r\n     1\r\n";
const std::string kConverted = "  1\r\n\xE8\x65\x9Atiny\r\n 62\r\n11\r\n";

struct Result {
  int status;
  std::string out, err;
};

// Runs kalvoro-cli with `arguments` (words between spaces) inside `folder`, with `input` on stdin.
Result RunCli(const ScratchFolder& folder, const std::string& arguments, const std::string& input = "") {
  folder.Write(".stdin", input);
  const int status = RunProgram(KALVORO_CLI_PATH, SplitWords(arguments), folder.path(),
                                {".stdin", ".stdout", ".stderr"});
  return {status, folder.Read(".stdout"), folder.Read(".stderr")};
}

TEST(KalvoroCli, ConvertsEveryFileAndReportsEachFailure) {
  ScratchFolder folder;
  folder.Write("a.dxf", kOriginal);
  folder.Write("b.dxf", kOriginal);
  const Result result = RunCli(folder, "-q a.dxf missing.dxf b.dxf");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvoro-cli: missing.dxf: File not found\n");
  EXPECT_EQ(folder.Read("a.dxf"), kConverted);
  EXPECT_EQ(folder.Read("b.dxf"), kConverted);
  EXPECT_EQ(folder.Read("a.old"), kOriginal);
}

TEST(KalvoroCli, SwitchesChooseDirectionsAndBackup) {
  const std::string named = "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1252\r\n  8\r\nVRSTVA \x9F\r\n  1\r\n\x9F\r\n";
  struct Case {
    std::string arguments, input, expected;
    bool backup;
  };
  const Case cases[] = {
      {"", kOriginal, kConverted, true},
      {"--no-backup", kOriginal, kConverted, false},
      {"-c off -k off --no-backup", kOriginal, "  1\r\n\x9F\x65\xE7tiny\r\n 62\r\n     1\r\n", false},
      {"--codepage=wl --colors=as", kOriginal, "  1\r\n\xAB\x65\x87tiny\r\n 62\r\n9\r\n", true},
      {"-n", kOriginal, kOriginal, false},
      {"", named, "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n  8\r\nVRSTVA \x9F\r\n  1\r\n\xE8\r\n", true},
      {"--keep-header", named, "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1252\r\n  8\r\nVRSTVA \x9F\r\n  1\r\n\xE8\r\n", true},
      {"--all-text", named, "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n  8\r\nVRSTVA \xE8\r\n  1\r\n\xE8\r\n", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ScratchFolder folder;
    folder.Write("a.dxf", c.input);
    EXPECT_EQ(RunCli(folder, c.arguments + " a.dxf").status, 0);
    EXPECT_EQ(folder.Read("a.dxf"), c.expected);
    EXPECT_EQ(folder.Exists("a.old"), c.backup);
    EXPECT_FALSE(folder.Exists("tremol.&&&"));
  }
}

TEST(KalvoroCli, RejectsBadUsageWithStatus2) {
  struct Case {
    std::string arguments, message;
  };
  const Case cases[] = {
      {"", "kalvoro-cli: no FILE given\n"},
      {"--codepage=xx a.dxf", "kalvoro-cli: invalid code page direction 'xx' (lw, wl or off)\n"},
      {"-k SA a.dxf", "kalvoro-cli: invalid colour direction 'SA' (sa, as or off)\n"},
      {"--bogus a.dxf", "kalvoro-cli: unrecognized option '--bogus'\n"},
      {"a.dxf -c", "kalvoro-cli: option '-c' needs a value\n"},
      {"a.dxf --colors", "kalvoro-cli: option '--colors' needs a value\n"},
      {"-j 0 a.dxf", "kalvoro-cli: invalid number of jobs '0' (a whole number from 1)\n"},
      {"--jobs=4x a.dxf", "kalvoro-cli: invalid number of jobs '4x' (a whole number from 1)\n"},
      {"-x.dxf", "kalvoro-cli: invalid option -- 'x' (a FILE whose name starts with '-' goes after '--')\n"},
  };
  ScratchFolder folder;
  folder.Write("a.dxf", kOriginal);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    const Result result = RunCli(folder, c.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.err.substr(0, result.err.find('\n') + 1), c.message);
  }
  EXPECT_EQ(folder.Read("a.dxf"), kOriginal);
}

TEST(KalvoroCli, TakesANameStartingWithADashAfterTheEndOfOptions) {
  ScratchFolder folder;
  folder.Write("-x.dxf", kOriginal);
  EXPECT_EQ(RunCli(folder, "-q -- -x.dxf").status, 0);
  EXPECT_EQ(folder.Read("-x.dxf"), kConverted);
  EXPECT_EQ(folder.Read("-x.old"), kOriginal);
}

TEST(KalvoroCli, FiltersStandardInputToStandardOutput) {
  ScratchFolder folder;
  const Result result = RunCli(folder, "-", kOriginal + "\x1a");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, kConverted);
  EXPECT_FALSE(folder.Exists("tremol.&&&"));
}

TEST(KalvoroCli, PrintsExactlyTheEnginesPercentages) {
  ScratchFolder folder;
  std::string drawing;
  while (drawing.size() < 300) drawing += "0\r\nABCDE\r\n";
  folder.Write("a.dxf", drawing);
  const Result result = RunCli(folder, "--numeric-progress a.dxf");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "50\n100\n");
}

TEST(KalvoroCli, ReportsWhatChangedWhenVerbose) {
  struct Case {
    std::string arguments, drawing, out;
  };
  const Case cases[] = {
      {"-v -n", kOriginal,
       "a.dxf: converted: 1 text values and 1 colour values changed, 0 colour values re-formatted, 0 characters "
       "without an equivalent, 0 %% codes resolved, header unchanged (dry run, nothing written)\n"},
      {"-v", "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1252\r\n  1\r\nSklon 45\xF8 %%c\r\n 62\r\n   256\r\n  1\r\n\xC4\r\n",
       "a.dxf: converted: 2 text values and 0 colour values changed, 1 colour values re-formatted, 2 characters "
       "without an equivalent, 1 %% codes resolved, header updated\n"
       "a.dxf: 2 characters without an equivalent became spaces, the first on lines 6, 10\n"},
      {"", kOriginal, ""},
      {"-q", "  9\r\n$ACADVER\r\n  1\r\nAC1021\r\n", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.arguments);
    ScratchFolder folder;
    folder.Write("a.dxf", c.drawing);
    const Result result = RunCli(folder, c.arguments + " a.dxf");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
  }
}

TEST(KalvoroCli, SaysWhyADrawingIsLeftUnchanged) {
  const std::string modern = "  9\r\n$ACADVER\r\n  1\r\nAC1024\r\n  1\r\nP\xC5\x99\xC3\xAD\r\n";
  const std::string converted = "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n  1\r\n\x9F\r\n";
  struct Case {
    std::string arguments, drawing, out, result;
  };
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
    const Result result = RunCli(folder, c.arguments + " a.dxf");
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(result.out, c.out);
    EXPECT_EQ(folder.Read("a.dxf"), c.result);
    EXPECT_EQ(folder.Exists("a.old"), c.result != c.drawing);
  }
}

TEST(KalvoroCli, PassesADrawingLeftUnchangedThroughTheFilterAsItCame) {
  // The drawing is longer than one read, and the pass stops reading at its version.
  std::string modern = "  9\r\n$ACADVER\r\n  1\r\nAC1027\r\n";
  while (modern.size() < 300000) modern += "  1\r\nP\xC5\x99\xC3\xAD\n\r\n 62\r\n     1\r\n";
  ScratchFolder folder;
  const Result result = RunCli(folder, "-", modern);
  EXPECT_EQ(result.status, 0);
  EXPECT_TRUE(result.out == modern);
  EXPECT_EQ(result.err, "-: left unchanged: its texts are Unicode (UTF-8), written by a CAD program of 2007 or later\n");
}

TEST(KalvoroCli, WalksFoldersOnlyWhenAskedAndSkipsHiddenEntries) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder / "tree/sub");
  std::filesystem::create_directories(folder / "tree/.hidden");
  folder.Write("tree/UPPER.DXF", kOriginal);
  folder.Write("tree/sub/lower.dxf", kOriginal);
  folder.Write("tree/.hidden/skip.dxf", kOriginal);
  folder.Write("tree/.dot.dxf", kOriginal);
  folder.Write("tree/notes.txt", kOriginal);

  const Result flat = RunCli(folder, "tree");
  EXPECT_EQ(flat.status, 1);
  EXPECT_EQ(folder.Read("tree/UPPER.DXF"), kOriginal);

  EXPECT_EQ(RunCli(folder, "-r --no-backup tree").status, 0);
  EXPECT_EQ(folder.Read("tree/UPPER.DXF"), kConverted);
  EXPECT_EQ(folder.Read("tree/sub/lower.dxf"), kConverted);
  EXPECT_EQ(folder.Read("tree/.hidden/skip.dxf"), kOriginal);
  EXPECT_EQ(folder.Read("tree/.dot.dxf"), kOriginal);
  EXPECT_EQ(folder.Read("tree/notes.txt"), kOriginal);
}

}  // namespace
