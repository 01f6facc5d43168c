#include <sys/wait.h>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <algorithm>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_folder.h"

namespace {

using kalvoro::testing_support::ScratchFolder;

const std::string kOriginal = "  1\r\n\x9F\x65\xE7tiny\r\n 62\r\n     1\r\n";
const std::string kConverted = "  1\r\n\xE8\x65\x9Atiny\r\n 62\r\n11\r\n";

struct Result {
  int status;
  std::string out, err;
};

// Runs kalvoro-cli with `arguments` (shell words) inside `folder`, with `input` on stdin;
// `launcher` goes in front of the program (setpriv ...).
Result RunCli(const ScratchFolder& folder, const std::string& arguments, const std::string& input = "",
              const std::string& launcher = "") {
  folder.Write(".stdin", input);
  const std::string command = "cd '" + folder.path() + "' && " + launcher + " '" KALVORO_CLI_PATH "' " +
                              arguments + " <.stdin >.stdout 2>.stderr";
  const int status = std::system(command.c_str());
  return {WEXITSTATUS(status), folder.Read(".stdout"), folder.Read(".stderr")};
}

// Runs kalvoro-cli as an ordinary user, whom permissions bind, also when the tests run as
// root: the folder is opened to everybody and the program runs as "nobody".
Result RunCliUnprivileged(const ScratchFolder& folder, const std::string& arguments) {
  namespace fs = std::filesystem;
  fs::permissions(folder.path(), fs::perms::all);
  for (const char* name : {".stdin", ".stdout", ".stderr"}) {
    folder.Write(name, "");
    fs::permissions(folder / name, fs::perms::all);
  }
  for (const auto& entry : fs::recursive_directory_iterator(folder.path(), fs::directory_options::skip_permission_denied)) {
    if (entry.is_regular_file()) fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_write, fs::perm_options::add);
  }
  return RunCli(folder, arguments, "",
                geteuid() == 0 ? "setpriv --reuid=65534 --regid=65534 --clear-groups" : "");
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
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
      {"--help=foo", "kalvoro-cli: option '--help' doesn't allow an argument\n"},
      {"--json=yes a.dxf", "kalvoro-cli: option '--json' doesn't allow an argument\n"},
      {"--n a.dxf", "kalvoro-cli: option '--n' is ambiguous; possibilities: '--no-backup' '--null' '--numeric-progress'\n"},
      {"--bogus=1 a.dxf", "kalvoro-cli: unrecognized option '--bogus=1'\n"},
      {"-0 a.dxf", "kalvoro-cli: option '--null' needs --files-from\n"},
      {"--files-from=- -", "kalvoro-cli: standard input cannot carry both the list of names and a drawing\n"},
      {"--json -", "kalvoro-cli: --json cannot share standard output with the drawing of '-'\n"},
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

TEST(KalvoroCli, ReportsWhatChangedWhenVerboseAndSumsUpTheRun) {
  ScratchFolder folder;
  folder.Write("a.dxf", kOriginal);
  folder.Write("b.dxf", "  1\r\nplain\r\n");
  // Left unchanged, though a conversion would change its text: the summary counts nothing of it.
  folder.Write("c.dxf", "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n  1\r\n\x9F\r\n");
  folder.Write("d.dxf", "  1\r\n\xC4\r\n");
  const Result dry = RunCli(folder, "-v -n a.dxf missing.dxf b.dxf c.dxf d.dxf");
  EXPECT_EQ(dry.status, 1);
  EXPECT_EQ(Lines(dry.out).back(),
            "Summary (dry run, nothing written): 3 converted, 1 left unchanged, 1 failed; "
            "changed 2 text values and 1 colour values, 1 characters became spaces");
  const Result real = RunCli(folder, "-v a.dxf");
  EXPECT_EQ(Lines(real.out).back(),
            "Summary: 1 converted, 0 left unchanged, 0 failed; changed 1 text values and 1 colour values, "
            "0 characters became spaces");
}

TEST(KalvoroCli, TheSummaryOfAFilterRunGoesToStandardError) {
  ScratchFolder folder;
  const Result result = RunCli(folder, "-v -", kOriginal);
  EXPECT_EQ(result.out, kConverted);
  EXPECT_NE(result.err.find("Summary: 1 converted"), std::string::npos) << result.err;
}

TEST(KalvoroCli, ReportsWhatChangedWhenVerbose) {
  struct Case {
    std::string arguments, drawing, out;
  };
  const Case cases[] = {
      {"-v -n", kOriginal,
       "a.dxf: converted: 1 text values and 1 colour values changed, 0 colour values re-formatted, 0 characters "
       "without an equivalent, 0 %% codes resolved, header unchanged (dry run, nothing written)\n"
        "Summary (dry run, nothing written): 1 converted, 0 left unchanged, 0 failed; changed 1 text values and "
        "1 colour values, 0 characters became spaces\n"},
      {"-v", "  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1252\r\n  1\r\nSklon 45\xF8 %%c\r\n 62\r\n   256\r\n  1\r\n\xC4\r\n",
       "a.dxf: converted: 2 text values and 0 colour values changed, 1 colour values re-formatted, 2 characters "
       "without an equivalent, 1 %% codes resolved, header updated\n"
       "a.dxf: 2 characters without an equivalent became spaces, the first on lines 6, 10\n"
        "Summary: 1 converted, 0 left unchanged, 0 failed; changed 2 text values and 0 colour values, 2 characters "
        "became spaces\n"},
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

TEST(KalvoroCli, DryRunForetellsTheRefusalsOfARealRun) {
  namespace fs = std::filesystem;
  struct Case {
    std::string_view name;
    void (*prepare)(const ScratchFolder&);
    std::string arguments, expected_error;
  };
  const Case cases[] = {
      {"read-only drawing", [](const ScratchFolder& f) { fs::permissions(f / "d/PLAN.DXF", fs::perms::owner_read | fs::perms::others_read); },
       "d/PLAN.DXF", "kalvoro-cli: d/PLAN.DXF: File access denied: permission denied, or the file is read-only\n"},
      {"read-only backup", [](const ScratchFolder& f) {
         f.Write("d/PLAN.old", "old");
         fs::permissions(f / "d/PLAN.old", fs::perms::owner_read | fs::perms::others_read);
       },
       "d/PLAN.DXF", "kalvoro-cli: d/PLAN.DXF: d/PLAN.old: File access denied: permission denied, or the file is read-only\n"},
      {"folder that cannot be written", [](const ScratchFolder& f) {
         fs::permissions(f / "d", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
       },
       "d/PLAN.DXF", "kalvoro-cli: d/PLAN.DXF: d: File access denied: permission denied, or the file is read-only\n"},
      {"read-only backup, but no backup asked for", [](const ScratchFolder& f) {
         f.Write("d/PLAN.old", "old");
         fs::permissions(f / "d/PLAN.old", fs::perms::owner_read | fs::perms::others_read);
       },
       "--no-backup d/PLAN.DXF", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    fs::create_directory(folder / "d");
    fs::permissions(folder / "d", fs::perms::all);
    folder.Write("d/PLAN.DXF", kOriginal);
    c.prepare(folder);
    const Result dry = RunCliUnprivileged(folder, "-n " + c.arguments);
    const Result real = RunCliUnprivileged(folder, c.arguments);
    EXPECT_EQ(dry.err, c.expected_error);
    EXPECT_EQ(dry.status, real.status);
    EXPECT_EQ(dry.status, c.expected_error.empty() ? 0 : 1);
    // The real run refuses as foretold; the backup or folder it names follows the error code.
    EXPECT_EQ(real.err.empty(), c.expected_error.empty()) << real.err;
  }
}

TEST(KalvoroCli, DryRunOfAFilterWritesNothing) {
  ScratchFolder folder;
  const Result result = RunCli(folder, "-n -v -", kOriginal);
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out, "");
  EXPECT_NE(result.err.find("-: converted: 1 text values and 1 colour values changed"), std::string::npos) << result.err;
}

TEST(KalvoroCli, AFolderThatCannotBeReadIsAnErrorOfTheRecursiveRun) {
  namespace fs = std::filesystem;
  ScratchFolder folder;
  fs::create_directories(folder / "tree/locked");
  folder.Write("tree/a.dxf", kOriginal);
  folder.Write("tree/locked/b.dxf", kOriginal);
  folder.Write("tree/z.dxf", kOriginal);
  fs::permissions(folder / "tree", fs::perms::all);
  fs::permissions(folder / "tree/locked", fs::perms::none);
  const Result result = RunCliUnprivileged(folder, "-r --no-backup tree");
  fs::permissions(folder / "tree/locked", fs::perms::owner_all);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvoro-cli: tree/locked: Permission denied\n");
  EXPECT_EQ(folder.Read("tree/a.dxf"), kConverted);
  EXPECT_EQ(folder.Read("tree/z.dxf"), kConverted);
  EXPECT_EQ(folder.Read("tree/locked/b.dxf"), kOriginal);
}

TEST(KalvoroCli, ErrorLinesStayOneLineWhateverTheName) {
  struct Case {
    std::string name, shown;
  };
  const Case cases[] = {
      {"plain.dxf", "plain.dxf"},
      {"two\nlines.dxf", "'two'$'\\n''lines.dxf'"},
      {"tab\there's.dxf", "'tab'$'\\t''here'\\''s.dxf'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ScratchFolder folder;
    folder.Write(c.name, "  1\r\nx\r\n\x1a" "binary");
    folder.Write("list", c.name + '\0');
    const Result result = RunCli(folder, "--files-from=list -0");
    ASSERT_EQ(Lines(result.err).size(), 1u) << result.err;
    EXPECT_EQ(result.err.rfind("kalvoro-cli: " + c.shown + ": The file holds data after", 0), 0u) << result.err;
  }
}

TEST(KalvoroCli, PrintsOneJsonObjectPerFileInArgumentOrder) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder / "a");
  std::filesystem::create_directories(folder / "b");
  folder.Write("a/1.dxf", kOriginal);
  folder.Write("b/2.dxf", kOriginal + "  1\r\nmore\r\n");
  folder.Write("a/\xe9.dxf", kOriginal);
  folder.Write("list", std::string("missing.dxf\0a/1.dxf\0a/\xe9.dxf\0", 29));
  const Result result = RunCli(folder, "--json -j 4 b/2.dxf --files-from=list -0");
  EXPECT_EQ(result.status, 1);
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 4u) << result.out;
  const std::string converted_tail = "\"texts_changed\":1,\"colors_changed\":1,\"values_reformatted\":0,"
                                     "\"unmappable_characters\":0,\"unmappable_lines\":[],\"control_codes_resolved\":0,"
                                     "\"header_updated\":false,\"bytes\":" +
                                     std::to_string(kOriginal.size()) + ",\"seconds\":";
  EXPECT_EQ(lines[0].rfind("{\"path\":\"b/2.dxf\",\"outcome\":\"converted\",\"reason\":\"\",\"error_code\":0,", 0), 0u);
  EXPECT_EQ(lines[1].rfind("{\"path\":\"missing.dxf\",\"outcome\":\"failed\",\"reason\":\"\",\"error_code\":2,"
                           "\"message\":\"File not found\",\"other_file\":\"\",\"texts_changed\":0",
                           0),
            0u);
  EXPECT_EQ(lines[2].rfind("{\"path\":\"a/1.dxf\",\"outcome\":\"converted\",", 0), 0u);
  EXPECT_NE(lines[2].find(converted_tail), std::string::npos) << lines[2];
  EXPECT_EQ(lines[3].rfind("{\"path\":\"a/\xef\xbf\xbd.dxf\",\"path_base64\":\"YS/pLmR4Zg==\",", 0), 0u) << lines[3];
  EXPECT_EQ(lines[3].back(), '}');
}

TEST(KalvoroCli, TakesTheNamesFromAListFile) {
  struct Case {
    std::string_view name;
    std::string arguments, list;
  };
  const Case cases[] = {
      {"lines from a file", "--files-from=list.txt", "a.dxf\nwith space.dxf\n\n"},
      {"NUL-ended names on stdin", "--files-from=- -0", std::string("a.dxf\0with space.dxf\0", 21)},
      {"NUL-ended, last one without its NUL", "--null --files-from=list.txt", std::string("a.dxf\0with space.dxf", 20)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write("a.dxf", kOriginal);
    folder.Write("with space.dxf", kOriginal);
    folder.Write("list.txt", c.list);
    const Result result = RunCli(folder, c.arguments + " -v --no-backup", c.list);
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(folder.Read("a.dxf"), kConverted);
    EXPECT_EQ(folder.Read("with space.dxf"), kConverted);
    EXPECT_NE(result.out.find("Summary: 2 converted"), std::string::npos) << result.out;
  }
  ScratchFolder folder;
  const Result missing = RunCli(folder, "--files-from=nowhere.txt");
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kalvoro-cli: nowhere.txt: No such file or directory\n");
}

TEST(KalvoroCli, NumericProgressOfABatchIsOnePercentageThatNeverGoesBack) {
  ScratchFolder folder;
  std::string small, large;
  while (small.size() < 1000) small += "0\r\nABCDE\r\n";
  while (large.size() < 3000) large += "0\r\nABCDE\r\n";
  folder.Write("small.dxf", small);
  folder.Write("large.dxf", large);
  for (const std::string quiet : {"", "-q "}) {
    SCOPED_TRACE(quiet);
    const Result result = RunCli(folder, quiet + "--numeric-progress -n small.dxf large.dxf");
    EXPECT_EQ(result.status, 0);
    std::vector<int> percentages;
    for (const std::string& line : Lines(result.err)) percentages.push_back(std::stoi(line));
    ASSERT_FALSE(percentages.empty());
    for (std::size_t i = 1; i < percentages.size(); ++i) EXPECT_LT(percentages[i - 1], percentages[i]);
    // The small file is a quarter of the bytes: its end is the batch's 25 %.
    EXPECT_NE(std::find(percentages.begin(), percentages.end(), 25), percentages.end());
    EXPECT_EQ(percentages.back(), 100);
  }
}

TEST(KalvoroCli, AFailedWriteOfStandardOutputIsAFailure) {
  ScratchFolder folder;
  folder.Write("a.dxf", kOriginal);
  for (const std::string arguments : {"--version", "--help", "-v -n a.dxf", "--json -n a.dxf"}) {
    SCOPED_TRACE(arguments);
    const std::string command = "cd '" + folder.path() + "' && '" KALVORO_CLI_PATH "' " + arguments +
                                " >/dev/full 2>.stderr";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(folder.Read(".stderr"), "kalvoro-cli: error writing standard output: No space left on device\n");
  }
}

}  // namespace
