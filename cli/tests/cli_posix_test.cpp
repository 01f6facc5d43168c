/*
 * Runs kalvoro-cli as a separate process in situations that need POSIX: permissions, symbolic
 * links, names with odd bytes, a full device and pipes without a reader. Each test fills a
 * ScratchFolder of its own, starts the program and compares its exit status, its output and the
 * files left behind. RunCliUnprivileged makes permissions count even for root, and
 * RunCliIntoAClosedPipe starts the program by fork and execv to control its descriptors and
 * signals.
 */
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "cli_runner.h"
#include "scratch_folder.h"

namespace {

using namespace kalvoro::testing_support;

// The launcher that runs kalvoro-cli as "nobody" when the tests run as root.
std::string Unprivileged() { return geteuid() == 0 ? "/usr/bin/setpriv --reuid=65534 --regid=65534 --clear-groups" : ""; }

// Runs kalvoro-cli as an ordinary user, whom permissions bind, also when the tests run as
// root: the folder is opened to everybody and the program runs as "nobody".
CliResult RunCliUnprivileged(const ScratchFolder& folder, const std::string& arguments) {
  namespace fs = std::filesystem;
  // Opens the top folder only; folders below keep the permissions that a test gave them.
  fs::permissions(folder.path(), fs::perms::all);
  // Created ahead and opened to everybody, so that "nobody" is not barred from files that belong
  // to the user running the tests.
  for (const char* name : {".stdin", ".stdout", ".stderr"}) {
    folder.Write(name, "");
    fs::permissions(folder / name, fs::perms::all);
  }
  // Without the skip option a locked folder would make the iterator throw when the tests run as an
  // ordinary user.
  for (const auto& entry : fs::recursive_directory_iterator(folder.path(), fs::directory_options::skip_permission_denied)) {
    // Rights are added for others and none are changed for the owner, so a drawing that its owner
    // may not write still counts as read-only, which ForecastRefusal judges by the owner's bit.
    if (entry.is_regular_file()) fs::permissions(entry.path(), fs::perms::others_read | fs::perms::others_write, fs::perm_options::add);
  }
  return RunCli(folder, arguments, "", Unprivileged());
}

TEST(KalvoroCli, DryRunForetellsTheRefusalsOfARealRunAndWritesNothing) {
  namespace fs = std::filesystem;
  struct Case {
    std::string_view name;
    // A plain function pointer, so the lambdas of the cases cannot capture anything.
    void (*prepare)(const ScratchFolder&);
    std::string arguments;
    int status;
  };
  // Shared by two cases that differ only in --no-backup: the same protected backup fails the run
  // when it has to be replaced and does not matter otherwise.
  const auto read_only_backup = [](const ScratchFolder& f) {
    f.Write("d/PLAN.old", "old");
    fs::permissions(f / "d/PLAN.old", fs::perms::owner_read | fs::perms::others_read);
  };
  const Case cases[] = {
      {"read-only drawing", [](const ScratchFolder& f) { fs::permissions(f / "d/PLAN.DXF", fs::perms::owner_read | fs::perms::others_read); },
       "d/PLAN.DXF", 1},
      {"read-only backup", read_only_backup, "d/PLAN.DXF", 1},
      {"read-only backup, but no backup asked for", read_only_backup, "--no-backup d/PLAN.DXF", 0},
      {"folder that cannot be written", [](const ScratchFolder& f) {
         // Others may list and enter the folder but create nothing in it, so the temporary file
         // has no place. RunCliUnprivileged leaves this as it is, because below the top folder it
         // changes regular files only.
         fs::permissions(f / "d", fs::perms::owner_all | fs::perms::others_read | fs::perms::others_exec);
       },
       "d/PLAN.DXF", 1},
      {"a link where the temporary file goes", [](const ScratchFolder& f) { fs::create_symlink("PLAN.DXF", f / "d/tremol.&&&"); },
       "d/PLAN.DXF", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    fs::create_directory(folder / "d");
    // The conversion makes its temporary file and backup beside the drawing, so the folder has to
    // be writable unless a case takes that away.
    fs::permissions(folder / "d", fs::perms::all);
    folder.Write("d/PLAN.DXF", kCliOriginal);
    // Runs after the drawing is written, because cases change its permissions or place a link
    // beside it.
    c.prepare(folder);
    // The permissions that let "nobody" in, given before the folder is looked at: they change no time.
    RunCliUnprivileged(folder, "--version");
    const CliResult real = ExpectDryRunAsRealRun(folder, c.arguments, Unprivileged());
    EXPECT_EQ(real.status, c.status) << real.err;
  }
}

// The locked folder lies between two drawings of the tree; both must be converted although the run
// ends with status 1.
TEST(KalvoroCli, AFolderThatCannotBeReadIsAnErrorOfTheRecursiveRun) {
  namespace fs = std::filesystem;
  ScratchFolder folder;
  fs::create_directories(folder / "tree/locked");
  folder.Write("tree/a.dxf", kCliOriginal);
  folder.Write("tree/locked/b.dxf", kCliOriginal);
  folder.Write("tree/z.dxf", kCliOriginal);
  fs::permissions(folder / "tree", fs::perms::all);
  // Permissions do not stop root from listing such a folder, hence the unprivileged run below.
  fs::permissions(folder / "tree/locked", fs::perms::none);
  const CliResult result = RunCliUnprivileged(folder, "-r --no-backup tree");
  // Given back before the checks, since an ordinary user could not read locked/b.dxf otherwise.
  fs::permissions(folder / "tree/locked", fs::perms::owner_all);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "kalvoro-cli: tree/locked: Permission denied\n");
  EXPECT_EQ(folder.Read("tree/a.dxf"), kCliConverted);
  EXPECT_EQ(folder.Read("tree/z.dxf"), kCliConverted);
  EXPECT_EQ(folder.Read("tree/locked/b.dxf"), kCliOriginal);
}

TEST(KalvoroCli, ErrorLinesStayOneLineWhateverTheName) {
  struct Case {
    std::string name, shown;
  };
  // The second field is the name as QuoteForTerminal shows it. In the last name the tab becomes
  // $'\t' between two quoted runs, and the apostrophe closes the quotes, stands escaped and opens
  // them again.
  const Case cases[] = {
      {"plain.dxf", "plain.dxf"},
      {"two\nlines.dxf", "'two'$'\\n''lines.dxf'"},
      {"tab\there's.dxf", "'tab'$'\\t''here'\\''s.dxf'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shown);
    ScratchFolder folder;
    // The literal is split because the b of "binary" is a hexadecimal digit and would be taken
    // into the \x1a escape. The data after that byte is what makes the program report an error
    // that names the file.
    folder.Write(c.name, "  1\r\nx\r\n\x1a" "binary");
    // The NUL ends the name in the list, so that a line feed can be part of it.
    folder.Write("list", c.name + '\0');
    const CliResult result = RunCli(folder, "--files-from=list -0");
    ASSERT_EQ(Lines(result.err).size(), 1u) << result.err;
    // Searching backwards from position 0 can match only at the start, so this compares a prefix.
    EXPECT_EQ(result.err.rfind("kalvoro-cli: " + c.shown + ": The file holds data after", 0), 0u) << result.err;
  }
}

// Every write to /dev/full fails for lack of space, so even --version and --help must end with
// status 1 and one error line.
TEST(KalvoroCli, AFailedWriteOfStandardOutputIsAFailure) {
  ScratchFolder folder;
  folder.Write("a.dxf", kCliOriginal);
  for (const std::string arguments : {"--version", "--help", "-v -n a.dxf", "--json -n a.dxf"}) {
    SCOPED_TRACE(arguments);
    const std::string command = "cd '" + folder.path() + "' && '" KALVORO_CLI_PATH "' " + arguments +
                                " >/dev/full 2>.stderr";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_EQ(folder.Read(".stderr"), "kalvoro-cli: error writing standard output: No space left on device\n");
  }
}

// Runs kalvoro-cli in `folder` with `arguments`, its standard input read from `input`, and
// every descriptor of `closed` (1, 2 or both) on a pipe whose reader has gone, as
// `kalvoro-cli ... 2>&1 | head -1` leaves them once head has ended; the others go to
// `.stdout` and `.stderr`. SIGPIPE is at its default, as a shell starts a program. Gives
// the wait status.
int RunCliIntoAClosedPipe(const ScratchFolder& folder, const std::vector<std::string>& arguments,
                          const std::vector<int>& closed, const std::string& input = "/dev/null") {
  int ends[2];
  if (pipe(ends) != 0) return -1;
  // Closed before the fork, so that no process holds a reading end and writes to the pipe fail at
  // once instead of filling it.
  close(ends[0]);
  // The pointers refer to the strings of `arguments`, which outlive the call; execv needs the null
  // pointer at the end.
  std::vector<char*> argv{const_cast<char*>(KALVORO_CLI_PATH)};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    // A signal that the test process ignores would stay ignored through execv, and the tests would
    // not notice a program that fails to deal with SIGPIPE itself.
    signal(SIGPIPE, SIG_DFL);
    // Comes first, so that the relative names opened below lie in the scratch folder. _exit leaves
    // without running the exit handlers of the test process, and 127 cannot be mistaken for the
    // expected status 1.
    if (chdir(folder.path().c_str()) != 0) _exit(127);
    const int in = open(input.c_str(), O_RDONLY);
    const int out = open(".stdout", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = open(".stderr", O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (in < 0 || out < 0 || err < 0 || dup2(in, 0) < 0 || dup2(out, 1) < 0 || dup2(err, 2) < 0) _exit(127);
    // Done after the ordinary redirections, which it replaces for the chosen descriptors.
    for (const int target : closed) {
      if (dup2(ends[1], target) < 0) _exit(127);
    }
    execv(KALVORO_CLI_PATH, argv.data());
    _exit(127);
  }
  close(ends[1]);
  int status = 0;
  return waitpid(pid, &status, 0) == pid ? status : -1;
}

// Losing the reader must cost only the output: all three drawings are converted with their
// backups, and the exit status is 1.
TEST(KalvoroCli, AReaderThatGoesAwayNeitherKillsThePassNorStopsTheBatch) {
  // Large enough that progress is shown while a pass is under way.
  std::string original;
  std::string converted;
  for (int copy = 0; copy < 200'000; ++copy) {
    original += kCliOriginal;
    converted += kCliConverted;
  }
  struct Case {
    std::string_view name;
    std::vector<std::string> arguments;
    std::vector<int> closed;
    std::string expected_error;
  };
  const Case cases[] = {
      {"progress and reports on the pipe", {"--numeric-progress", "-v", "a.dxf", "b.dxf", "c.dxf"}, {1, 2}, ""},
      {"progress on the pipe", {"--numeric-progress", "a.dxf", "b.dxf", "c.dxf"}, {2}, ""},
      {"reports on the pipe", {"-v", "a.dxf", "b.dxf", "c.dxf"}, {1},
       "kalvoro-cli: error writing standard output: Broken pipe\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    for (const char* name : {"a.dxf", "b.dxf", "c.dxf"}) folder.Write(name, original);
    const int status = RunCliIntoAClosedPipe(folder, c.arguments, c.closed);
    // A program killed by SIGPIPE has not exited in this sense, and the message then gives the
    // signal.
    ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
    EXPECT_EQ(WEXITSTATUS(status), 1);
    // Compared inside EXPECT_TRUE, so that a mismatch prints the file name and not two huge
    // drawings.
    for (const char* name : {"a.dxf", "b.dxf", "c.dxf"}) EXPECT_TRUE(folder.Read(name) == converted) << name;
    // The exact set of names also shows that no temporary file was left behind.
    EXPECT_EQ(folder.Names(), (std::set<std::string>{".stderr", ".stdout", "a.dxf", "a.old", "b.dxf", "b.old",
                                                     "c.dxf", "c.old"}));
    // With descriptor 2 on the pipe nothing could reach the file .stderr, so it is compared only
    // in the other case.
    if (std::find(c.closed.begin(), c.closed.end(), 2) == c.closed.end()) {
      EXPECT_EQ(folder.Read(".stderr"), c.expected_error);
    }
  }
}

TEST(KalvoroCli, AFilterWhoseReaderGoesAwayFailsAndLeavesNothing) {
  ScratchFolder folder;
  std::string original;
  for (int copy = 0; copy < 200'000; ++copy) original += kCliOriginal;
  folder.Write("in.dxf", original);
  // The input name is relative and is opened after the change to the scratch folder.
  const int status = RunCliIntoAClosedPipe(folder, {"-"}, {1}, "in.dxf");
  ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  const std::vector<std::string> errors = Lines(folder.Read(".stderr"));
  // The first line reports the failed file "-", the second the failed output of the program as a
  // whole.
  ASSERT_EQ(errors.size(), 2u) << folder.Read(".stderr");
  EXPECT_EQ(errors[0], "kalvoro-cli: -: error writing standard output: Broken pipe");
  EXPECT_EQ(errors[1], "kalvoro-cli: error writing standard output");
  EXPECT_EQ(folder.Read("in.dxf"), original);
}

// A name that is no UTF-8 exists only where names are bytes.
TEST(KalvoroCli, PrintsOneJsonObjectPerFileInArgumentOrder) {
  ScratchFolder folder;
  std::filesystem::create_directories(folder / "a");
  std::filesystem::create_directories(folder / "b");
  folder.Write("a/1.dxf", kCliOriginal);
  folder.Write("b/2.dxf", kCliOriginal + "  1\r\nmore\r\n");
  folder.Write("a/\xe9.dxf", kCliOriginal);
  // The length is given because a string built from the bare literal would end at the first NUL.
  folder.Write("list", std::string("missing.dxf\0a/1.dxf\0a/\xe9.dxf\0", 29));
  // The file named on the command line comes first and the list follows in its own order;
  // missing.dxf alone accounts for the status 1.
  const CliResult result = RunCli(folder, "--json -j 4 b/2.dxf --files-from=list -0");
  EXPECT_EQ(result.status, 1);
  const std::vector<std::string> lines = Lines(result.out);
  ASSERT_EQ(lines.size(), 4u) << result.out;
  // Ends just before the value of "seconds", which differs from run to run.
  const std::string converted_tail = "\"texts_changed\":1,\"colors_changed\":1,\"values_reformatted\":0,"
                                     "\"unmappable_characters\":0,\"unmappable_lines\":[],\"control_codes_resolved\":0,"
                                     "\"header_updated\":false,\"header_declared\":false,\"texts_left_in_target\":0,\"texts_left_in_source\":0,"
                                     "\"texts_without_evidence\":0,\"note\":\"\",\"bytes\":" +
                                     std::to_string(kCliOriginal.size()) + ",\"seconds\":";
  EXPECT_EQ(lines[0].rfind("{\"path\":\"b/2.dxf\",\"outcome\":\"converted\",\"reason\":\"\",\"error_code\":0,", 0), 0u);
  EXPECT_EQ(lines[1].rfind("{\"path\":\"missing.dxf\",\"outcome\":\"failed\",\"reason\":\"\",\"error_code\":2,"
                           "\"message\":\"File not found\",\"other_file\":\"\",\"texts_changed\":0",
                           0),
            0u);
  EXPECT_EQ(lines[2].rfind("{\"path\":\"a/1.dxf\",\"outcome\":\"converted\",", 0), 0u);
  EXPECT_NE(lines[2].find(converted_tail), std::string::npos) << lines[2];
  // The lone byte 0xE9 is no valid UTF-8, so "path" shows U+FFFD in its place and "path_base64" is
  // added to carry the real bytes.
  EXPECT_EQ(lines[3].rfind("{\"path\":\"a/\xef\xbf\xbd.dxf\",\"path_base64\":\"YS/pLmR4Zg==\",", 0), 0u) << lines[3];
  EXPECT_EQ(lines[3].back(), '}');
}

}  // namespace
