// kalvoro-cli in a folder where one drawing has several names, where another user's links
// lead elsewhere, and interrupted by signals.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "scratch_folder.h"

namespace {

using kalvoro::testing_support::ScratchFolder;

const std::string kOriginal = "  1\r\n\x9F\x65\xE7tiny\r\n 62\r\n     1\r\n";
const std::string kConverted = "  1\r\n\xE8\x65\x9Atiny\r\n 62\r\n11\r\n";

// Writes `content` to the file at `path`.
void WriteFile(const std::string& path, const std::string& content) {
  std::FILE* file = std::fopen(path.c_str(), "wb");
  ASSERT_NE(file, nullptr);
  std::fwrite(content.data(), 1, content.size(), file);
  std::fclose(file);
}

struct NamesCase {
  std::string_view name;
  std::string arguments;
  std::string setup;               // shell commands run in the folder first
  std::vector<std::string> drawings;  // each must end up converted once
  std::vector<std::string> backups;   // each must hold the original
  std::string_view message;           // the stderr line every run gives
};

TEST(KalvoroCliSharedFolder, ConvertsEachDrawingOnceWhateverItsNamesAndTheJobs) {
  const NamesCase cases[] = {
      {"the same name twice", "PLAN.dxf ./PLAN.dxf", "", {"PLAN.dxf"}, {"PLAN.old"},
       "./PLAN.dxf: Already converted in this run under another name; left unchanged"},
      {"a link and its target", "PLAN.dxf LINK.dxf", "ln -s PLAN.dxf LINK.dxf", {"PLAN.dxf"}, {"PLAN.old"},
       "LINK.dxf: Already converted in this run under another name; left unchanged"},
      {"hard-linked twins below -r", "-r a b", "mkdir a b && mv PLAN.dxf a/ && ln a/PLAN.dxf b/TWIN.dxf",
       {"a/PLAN.dxf", "b/TWIN.dxf"}, {},
       ": Already converted in this run under another name; left unchanged"},
      {"two drawings with one backup name", "PLAN.dxf PLAN.DXF", "cp PLAN.dxf PLAN.DXF", {}, {},
       "PLAN.DXF: Its backup PLAN.old would also be the backup of PLAN.dxf in this folder; rename one of them or "
       "convert without a backup. The file was left unchanged"},
  };
  for (const NamesCase& c : cases) {
    for (const int jobs : {1, 2, 8}) {
      SCOPED_TRACE(testing::Message() << c.name << ", -j " << jobs);
      // The run's own messages go beside the folder it converts, not into it.
      ScratchFolder folder;
      const std::string root = folder / "work";
      ASSERT_EQ(mkdir(root.c_str(), 0700), 0);
      const std::string in_root = "cd '" + root + "' && ";
      WriteFile(root + "/PLAN.dxf", kOriginal);
      if (!c.setup.empty()) {
        ASSERT_EQ(std::system((in_root + c.setup).c_str()), 0);
      }
      const std::string command = in_root + "'" KALVORO_CLI_PATH "' -q -j " + std::to_string(jobs) + " " +
                                  c.arguments + " </dev/null >/dev/null 2>../cli.err";
      const int status = std::system(command.c_str());
      const std::string err = folder.Read("cli.err");
      EXPECT_NE(err.find(c.message), std::string::npos) << err;
      EXPECT_EQ(WEXITSTATUS(status), c.message.find("backup") != std::string_view::npos ? 1 : 0);
      for (const std::string& drawing : c.drawings) EXPECT_EQ(folder.Read("work/" + drawing), kConverted) << drawing;
      for (const std::string& backup : c.backups) EXPECT_EQ(folder.Read("work/" + backup), kOriginal) << backup;
      EXPECT_FALSE(folder.Exists("work/tremol.&&&"));
    }
  }
}

TEST(KalvoroCliSharedFolder, RefusesTheNamesOfItsOwnWorkingFilesAndOfBackups) {
  for (const std::string name : {"tremol.&&&", "PLAN.old", "PLAN.old.&&&"}) {
    SCOPED_TRACE(name);
    ScratchFolder folder;
    folder.Write(name, kOriginal);
    const std::string command = "cd '" + folder.path() + "' && '" KALVORO_CLI_PATH "' -q '" + name +
                                "' </dev/null >/dev/null 2>.err";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(folder.Read(".err").find("kalvoro-cli: " + name + ": "), std::string::npos);
    EXPECT_NE(folder.Read(".err").find("left unchanged"), std::string::npos);
    EXPECT_EQ(folder.Read(name), kOriginal);
  }
}

// The second user of a shared folder, and a folder of root's that no other user may enter.
constexpr uid_t kOtherUser = 65534;

class Secret {
 public:
  Secret() {
    chmod(folder_.path().c_str(), 0700);
    folder_.Write("PLAN.dxf", kOriginal);
    chmod((folder_ / "PLAN.dxf").c_str(), 0600);
  }
  const std::string& path() const { return folder_.path(); }
  void ExpectUntouched() const {
    EXPECT_EQ(folder_.Read("PLAN.dxf"), kOriginal);
    EXPECT_EQ(folder_.Names(), std::set<std::string>{"PLAN.dxf"});
  }

 private:
  ScratchFolder folder_;
};

// Makes `name` the second user's link to `target`.
void PlantLink(const std::string& name, const std::string& target) {
  ASSERT_EQ(symlink(target.c_str(), name.c_str()), 0);
  ASSERT_EQ(lchown(name.c_str(), kOtherUser, kOtherUser), 0);
}

// A shared folder `work` below `folder` with one drawing in work/mine and the second user's
// link work/proj to the secret folder.
void PlantSharedFolder(const ScratchFolder& folder, const Secret& secret) {
  ASSERT_EQ(mkdir((folder / "work").c_str(), 0777), 0);
  ASSERT_EQ(chmod((folder / "work").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((folder / "work/mine").c_str(), 0755), 0);
  folder.Write("work/mine/OWN.dxf", kOriginal);
  PlantLink(folder / "work/proj", secret.path());
}

TEST(KalvoroCliSharedFolder, AnotherUsersFolderLinkNamedByAPatternOrAListIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  for (const std::string arguments : {"work/*/*.dxf", "--files-from=list", "-0 --files-from=list0"}) {
    SCOPED_TRACE(arguments);
    ScratchFolder folder;
    const Secret secret;
    PlantSharedFolder(folder, secret);
    folder.Write("list", "work/mine/OWN.dxf\nwork/proj/PLAN.dxf\n");
    folder.Write("list0", std::string("work/mine/OWN.dxf\0work/proj/PLAN.dxf\0", 37));
    const std::string command = "cd '" + folder.path() + "' && '" KALVORO_CLI_PATH "' -q " + arguments +
                                " </dev/null >/dev/null 2>cli.err";
    const int status = std::system(command.c_str());
    EXPECT_EQ(WEXITSTATUS(status), 1);
    EXPECT_NE(folder.Read("cli.err").find("work/proj/PLAN.dxf: work/proj: File access denied"), std::string::npos)
        << folder.Read("cli.err");
    secret.ExpectUntouched();
    EXPECT_EQ(folder.Read("work/mine/OWN.dxf"), kConverted);
    EXPECT_FALSE(folder.Exists("work/proj/PLAN.old"));
  }
}

TEST(KalvoroCliSharedFolder, AFolderSwappedForAnotherUsersLinkAfterTheWalkIsRefused) {
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users";
  ScratchFolder folder;
  const Secret secret;
  PlantSharedFolder(folder, secret);
  // At the walk, work/proj is a folder of its own with a drawing.
  ASSERT_EQ(unlink((folder / "work/proj").c_str()), 0);
  ASSERT_EQ(mkdir((folder / "work/proj").c_str(), 0777), 0);
  folder.Write("work/proj/PLAN.dxf", kOriginal);
  // The drawing on standard input comes first: while the program reads it, the walk of
  // `work` is over and no drawing below it has been converted.
  int input[2];
  ASSERT_EQ(pipe(input), 0);
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(input[0], STDIN_FILENO);
    close(input[1]);
    const int discard = open("/dev/null", O_WRONLY);
    dup2(discard, STDOUT_FILENO);
    const int err = open((folder / "cli.err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(err, STDERR_FILENO);
    if (chdir(folder.path().c_str()) != 0) _exit(126);
    execl(KALVORO_CLI_PATH, KALVORO_CLI_PATH, "-q", "-r", "-", "work", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(input[0]);
  // More than a pipe holds: once written, the program is reading its standard input.
  std::string drawing;
  while (drawing.size() < (1u << 20)) drawing += kOriginal;
  ASSERT_EQ(write(input[1], drawing.data(), drawing.size()), static_cast<ssize_t>(drawing.size()));
  ASSERT_EQ(rename((folder / "work/proj").c_str(), (folder / "work/listed").c_str()), 0);
  PlantLink(folder / "work/proj", secret.path());
  close(input[1]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  EXPECT_EQ(WEXITSTATUS(status), 1);
  EXPECT_NE(folder.Read("cli.err").find("work/proj/PLAN.dxf: work/proj: File access denied"), std::string::npos)
      << folder.Read("cli.err");
  secret.ExpectUntouched();
  EXPECT_EQ(folder.Read("work/listed/PLAN.dxf"), kOriginal);
  EXPECT_EQ(folder.Read("work/mine/OWN.dxf"), kConverted);
}

// Starts kalvoro-cli on PLAN.dxf with numeric progress, sends `signal` once the first
// percentage has come, and gives the exit status, or -1 when the run had ended first.
int InterruptedStatus(const ScratchFolder& folder, int signal) {
  int progress[2];
  if (pipe(progress) != 0) return -2;
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(progress[1], STDERR_FILENO);
    close(progress[0]);
    if (chdir(folder.path().c_str()) != 0) _exit(126);
    execl(KALVORO_CLI_PATH, KALVORO_CLI_PATH, "--numeric-progress", "PLAN.dxf", static_cast<char*>(nullptr));
    _exit(127);
  }
  close(progress[1]);
  char byte = 0;
  while (read(progress[0], &byte, 1) == 1 && byte != '\n') {
  }
  kill(pid, signal);
  // Reading on to the end keeps the program's later progress lines from meeting a closed pipe.
  while (read(progress[0], &byte, 1) == 1) {
  }
  close(progress[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (!WIFEXITED(status)) return -3;
  return WEXITSTATUS(status) == 0 ? -1 : WEXITSTATUS(status);
}

TEST(KalvoroCliSharedFolder, ASignalStopsThePassLeavesTheDrawingAndExitsAsTheSignal) {
  struct Case {
    int signal;
    int status;
  };
  std::string drawing;
  while (drawing.size() < (16u << 20)) drawing += "  1\r\n\x9F\x65\xE7tiny plan\r\n 62\r\n     1\r\n";
  for (const Case& c : {Case{SIGINT, 130}, Case{SIGTERM, 143}, Case{SIGHUP, 129}}) {
    SCOPED_TRACE(strsignal(c.signal));
    ScratchFolder folder;
    folder.Write("PLAN.dxf", drawing);
    EXPECT_EQ(InterruptedStatus(folder, c.signal), c.status);
    EXPECT_TRUE(folder.Read("PLAN.dxf") == drawing);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"PLAN.dxf"});
  }
}

}  // namespace
