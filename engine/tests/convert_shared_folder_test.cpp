// Conversions in a folder that another user can write, by root or by that user: planted
// links and stale files, names swapped between two steps of a pass, set-ID drawings, a
// second pass, other writers, and drawings whose owner and attributes must survive.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <grp.h>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "child_process.h"
#include "failing_file_services.h"
#include "kalvoro/conversion_run.h"
#include "kalvoro/convert.h"
#include "kalvoro/error.h"
#include "posix_file_services.h"
#include "reference/reference_model.h"
#include "sample_drawing.h"
#include "scratch_folder.h"

namespace kalvoro {
namespace {

using testing_support::ChildProcess;
using testing_support::FailingFileServices;
using testing_support::ScratchFolder;

// The second user of the shared folder.
constexpr uid_t kOtherUser = 65534;
constexpr gid_t kOtherGroup = 65534;
const std::string kTemporary = "tremol.&&&";

const std::string& Original() {
  static const std::string drawing = testing_support::SampleDrawing(300);
  return drawing;
}

std::string Converted(const std::string& drawing = Original()) {
  return reference::ConvertPass(drawing, ConversionOptions{}).output;
}

ConversionOptions WithBackup(bool backup) {
  ConversionOptions options;
  options.backup = backup;
  return options;
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// Compares file contents without printing whole drawings.
void ExpectContent(const ScratchFolder& folder, const std::string& name, const std::string& expected) {
  const std::string content = folder.Read(name);
  EXPECT_TRUE(content == expected) << name << " holds " << content.size() << " bytes, not the "
                                   << expected.size() << " expected";
}

// A folder that the second user may write, as a project folder of a group is.
class SharedFolder : public ScratchFolder {
 public:
  SharedFolder() { chmod(path().c_str(), 0777); }

  // Writes `name` as the second user would have left it.
  void Plant(const std::string& name, const std::string& content, mode_t mode = 0644) const {
    Write(name, content);
    // In this order: a change of owner clears the set-ID bits.
    lchown((*this / name).c_str(), kOtherUser, kOtherGroup);
    chmod((*this / name).c_str(), mode);
  }
  void PlantLink(const std::string& name, const std::string& target) const {
    ASSERT_EQ(symlink(target.c_str(), (*this / name).c_str()), 0);
    lchown((*this / name).c_str(), kOtherUser, kOtherGroup);
  }
};

// A file of root's that no other user may read: what an attacker would like to see.
class PrivateFile {
 public:
  PrivateFile() {
    chmod(folder_.path().c_str(), 0700);
    folder_.Write("secret", content_);
    chmod(path().c_str(), 0600);
    before_ = StatOf(path());
  }
  std::string path() const { return folder_ / "secret"; }
  void ExpectUntouched() const {
    ExpectContent(folder_, "secret", content_);
    const struct stat now = StatOf(path());
    EXPECT_EQ(now.st_mode, before_.st_mode);
    EXPECT_EQ(now.st_uid, before_.st_uid);
    EXPECT_EQ(now.st_ino, before_.st_ino);
  }

 private:
  ScratchFolder folder_;
  std::string content_ = Original();
  struct stat before_ {};
};

#define REQUIRE_ROOT() \
  if (geteuid() != 0) GTEST_SKIP() << "needs root to act as two users"

// True when the file system of `folder` grants read leases, as local Linux ones do.
bool GrantsLeases(const ScratchFolder& folder) {
  folder.Write("probe", "x");
  const int fd = open((folder / "probe").c_str(), O_RDONLY);
  const bool granted = fd >= 0 && fcntl(fd, F_SETLEASE, F_RDLCK) == 0;
  if (fd >= 0) close(fd);
  unlink((folder / "probe").c_str());
  return granted;
}

#define REQUIRE_LEASES(folder) \
  if (!GrantsLeases(folder)) GTEST_SKIP() << "the file system of the scratch folder grants no leases"

// Runs `convert` and returns the I/O error it raised, or 0.
int ErrorOf(const std::function<void()>& convert) {
  try {
    convert();
  } catch (const EInOutError& error) {
    return error.error_code();
  }
  return 0;
}

TEST(SharedFolder, ABackupNeverKeepsSetIdBitsAndKeepsOwnerAndTime) {
  REQUIRE_ROOT();
  const mode_t modes[] = {04755, 02755, 01755, 06777, 0640};
  for (const mode_t mode : modes) {
    SCOPED_TRACE(testing::Message() << std::oct << mode);
    SharedFolder folder;
    folder.Plant("PLAN.dxf", Original(), mode);
    const timespec times[2] = {{1000000000, 0}, {1234567890, 123456789}};
    ASSERT_EQ(utimensat(AT_FDCWD, (folder / "PLAN.dxf").c_str(), times, 0), 0);
    Convert("PLAN.dxf", folder.path(), WithBackup(true), {});
    const struct stat backup = StatOf(folder / "PLAN.old");
    EXPECT_EQ(backup.st_mode & 07777, mode & 0777);
    EXPECT_EQ(backup.st_uid, kOtherUser);
    EXPECT_EQ(backup.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(backup.st_mtim.tv_nsec, times[1].tv_nsec);
    ExpectContent(folder, "PLAN.old", Original());
    EXPECT_EQ(StatOf(folder / "PLAN.dxf").st_mode & 07777, mode);
  }
}

// A step of another user, placed right before one step of the pass.
struct RaceCase {
  std::string_view name;
  std::string_view before;  // the file-service call it comes before
  int occurrence;           // which call of that operation
  std::function<void(const SharedFolder&, const PrivateFile&)> act;
  int error = 32;  // 0 where the step comes after the last check and only a name is lost
  bool copied_backup = false;  // the backup is copied: the drawing's own file could not be linked
};


TEST(SharedFolder, NamesSwappedForLinksWhileThePassRunsNeverLeadItElsewhere) {
  REQUIRE_ROOT();
  const RaceCase cases[] = {
      {"the temporary file becomes a link before its mode is given", "GiveDrawingMetadata", 1,
       [](const SharedFolder& folder, const PrivateFile& secret) {
         unlink((folder / kTemporary).c_str());
         folder.PlantLink(kTemporary, secret.path());
       }},
      {"the temporary file becomes a link before it is renamed", "Rename", 2,
       [](const SharedFolder& folder, const PrivateFile& secret) {
         unlink((folder / kTemporary).c_str());
         folder.PlantLink(kTemporary, secret.path());
       }},
      {"the drawing becomes a link before the backup copy", "CopyContent", 1,
       [](const SharedFolder& folder, const PrivateFile& secret) {
         unlink((folder / "PLAN.dxf").c_str());
         folder.PlantLink("PLAN.dxf", secret.path());
       },
       32, true},
      {"the drawing becomes a link before it is linked as the backup", "LinkDrawing", 1,
       [](const SharedFolder& folder, const PrivateFile& secret) {
         unlink((folder / "PLAN.dxf").c_str());
         folder.PlantLink("PLAN.dxf", secret.path());
       }},
      {"the drawing becomes a link before the last check", "CheckUnchanged", 2,
       [](const SharedFolder& folder, const PrivateFile& secret) {
         unlink((folder / "PLAN.dxf").c_str());
         folder.PlantLink("PLAN.dxf", secret.path());
       }},
      {"the drawing becomes a link after the last check", "Rename", 2,
       [](const SharedFolder& folder, const PrivateFile& secret) {
         unlink((folder / "PLAN.dxf").c_str());
         folder.PlantLink("PLAN.dxf", secret.path());
       },
       0},
      {"the backup staging file becomes a link", "GiveBackupMetadata", 1,
       [](const SharedFolder& folder, const PrivateFile& secret) {
         unlink((folder / "PLAN.old.&&&").c_str());
         folder.PlantLink("PLAN.old.&&&", secret.path());
       },
       32, true},
      {"the staged link of the drawing becomes a link before it is renamed", "Rename", 1,
       [](const SharedFolder& folder, const PrivateFile& secret) {
         unlink((folder / "PLAN.old.&&&").c_str());
         folder.PlantLink("PLAN.old.&&&", secret.path());
       }},
  };
  for (const RaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    SharedFolder folder;
    const PrivateFile secret;
    folder.Plant("PLAN.dxf", Original(), 0666);
    FailingFileServices files;
    if (c.copied_backup) files.Fail("LinkDrawing", win_error::kNotSameDevice);
    files.Before(c.before, [&] { c.act(folder, secret); }, c.occurrence);
    EXPECT_EQ(ErrorOf([&] { Convert("PLAN.dxf", folder.path(), WithBackup(true), {}, nullptr, files); }), c.error);
    secret.ExpectUntouched();
    // A backup made before the swap holds the drawing as it was.
    if (folder.Exists("PLAN.old")) ExpectContent(folder, "PLAN.old", Original());
    EXPECT_TRUE(files.open_files().empty());
  }
}

TEST(SharedFolder, APlantedLinkToAFileOfAnotherOwnerIsNotFollowed) {
  REQUIRE_ROOT();
  SharedFolder folder;
  const PrivateFile secret;
  folder.PlantLink("NAME.dxf", secret.path());
  folder.Plant("NAME.old.&&&", "planted", 0666);
  EXPECT_EQ(ErrorOf([&] { Convert("NAME.dxf", folder.path(), WithBackup(true), {}); }), 5);
  secret.ExpectUntouched();
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"NAME.dxf", "NAME.old.&&&"}));
  ExpectContent(folder, "NAME.old.&&&", "planted");
}

TEST(SharedFolder, ALinkOfTheTargetsOwnerIsConvertedThroughAndStaysALink) {
  REQUIRE_ROOT();
  SharedFolder folder;
  folder.Plant("target.dxf", Original(), 0664);
  folder.PlantLink("PLAN.dxf", "target.dxf");
  Convert("PLAN.dxf", folder.path(), WithBackup(true), {});
  EXPECT_TRUE(S_ISLNK(StatOf(folder / "PLAN.dxf").st_mode));
  ExpectContent(folder, "target.dxf", Converted());
  ExpectContent(folder, "PLAN.old", Original());
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"PLAN.dxf", "PLAN.old", "target.dxf"}));
}

struct StaleCase {
  std::string_view name;
  std::function<void(const SharedFolder&, const std::string& elsewhere)> plant;
};

TEST(SharedFolder, AStaleTemporaryNameThatIsNotAPlainFileIsNeverWritten) {
  REQUIRE_ROOT();
  const StaleCase cases[] = {
      {"a hard link to another user's drawing",
       [](const SharedFolder& folder, const std::string& elsewhere) {
         ASSERT_EQ(link(elsewhere.c_str(), (folder / kTemporary).c_str()), 0);
       }},
      {"a symbolic link", [](const SharedFolder& folder, const std::string& elsewhere) {
         folder.PlantLink(kTemporary, elsewhere);
       }},
      {"a FIFO", [](const SharedFolder& folder, const std::string&) {
         ASSERT_EQ(mkfifo((folder / kTemporary).c_str(), 0666), 0);
       }},
      {"a folder", [](const SharedFolder& folder, const std::string&) {
         ASSERT_EQ(mkdir((folder / kTemporary).c_str(), 0777), 0);
       }},
  };
  for (const StaleCase& c : cases) {
    SCOPED_TRACE(c.name);
    SharedFolder folder;
    SharedFolder other;
    other.Plant("THEIRS.dxf", Original(), 0644);
    const struct stat before = StatOf(other / "THEIRS.dxf");
    folder.Write("PLAN.dxf", Original());
    c.plant(folder, other / "THEIRS.dxf");
    try {
      Convert("PLAN.dxf", folder.path(), WithBackup(true), {});
      ADD_FAILURE() << "converted";
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.error_code(), 5);
      EXPECT_EQ(error.file(), kTemporary);
    }
    ExpectContent(other, "THEIRS.dxf", Original());
    const struct stat after = StatOf(other / "THEIRS.dxf");
    EXPECT_EQ(after.st_mode, before.st_mode);
    EXPECT_EQ(after.st_uid, before.st_uid);
    ExpectContent(folder, "PLAN.dxf", Original());
    EXPECT_TRUE(folder.Exists(kTemporary));
  }
}

TEST(SharedFolder, AStalePlainTemporaryFileThatNoPassHoldsIsReplaced) {
  SharedFolder folder;
  folder.Write("PLAN.dxf", Original());
  folder.Write(kTemporary, Original() + Original());
  Convert("PLAN.dxf", folder.path(), WithBackup(false), {});
  ExpectContent(folder, "PLAN.dxf", Converted());
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"PLAN.dxf"}));
}

// A killed conversion of root leaves its tremol.&&& in a folder of the second user, who may
// neither read nor (in a folder with the sticky bit) remove it. The second user's pass says
// whose it is and how it goes, rather than "I/O error 32" for ever; one that a pass of root
// still holds stays a sharing conflict.
TEST(SharedFolder, AStaleWorkingFileOfAnotherUserIsReportedWithItsOwnerAndTheCommandThatRemovesIt) {
  REQUIRE_ROOT();
  struct Case {
    std::string_view name;
    mode_t folder_mode;
    uid_t folder_owner;
    mode_t stale_mode;
    bool held;
    bool user_may_remove;
  };
  const Case cases[] = {
      {"an unreadable file in the user's own folder", 0755, kOtherUser, 0600, false, true},
      {"a readable file in a shared folder with the sticky bit", 01777, 0, 0644, false, false},
      {"a file that a pass of root holds", 0755, kOtherUser, 0600, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SharedFolder base;
    const std::string folder = base / "work";
    ASSERT_EQ(mkdir(folder.c_str(), 0700), 0);
    ASSERT_EQ(chown(folder.c_str(), c.folder_owner, kOtherGroup), 0);
    ASSERT_EQ(chmod(folder.c_str(), c.folder_mode), 0);
    base.Plant("work/PLAN.dxf", Original());
    base.Write("work/" + kTemporary, "stale");
    ASSERT_EQ(chmod((folder + "/" + kTemporary).c_str(), c.stale_mode), 0);
    const int held = c.held ? open((folder + "/" + kTemporary).c_str(), O_RDWR) : -1;
    if (c.held) {
      struct flock lock {};
      lock.l_type = F_WRLCK;
      ASSERT_EQ(fcntl(held, F_OFD_SETLK, &lock), 0);
    }
    const std::string expected =
        c.held ? "I/O error 32"
               : kTemporary + " belongs to root (uid 0): a conversion left it when it did not end, and none holds it "
                              "now, but a working file of another user is not replaced. Remove it with: rm -f -- '" +
                     folder + "/" + kTemporary +
                     "' (as its owner or root where you may not), then convert again. The file was left unchanged";
    ChildProcess user([&] {
      if (setgid(kOtherGroup) != 0 || setuid(kOtherUser) != 0) return false;
      std::string message;
      try {
        Convert("PLAN.dxf", folder, WithBackup(false), {});
      } catch (const std::exception& error) {
        message = error.what();
      }
      if (message != expected) {
        std::fprintf(stderr, "the pass said: %s\n", message.c_str());
        return false;
      }
      // The command as the message gives it, run by the user whose pass it stopped.
      return (unlink((folder + "/" + kTemporary).c_str()) == 0) == c.user_may_remove;
    });
    EXPECT_TRUE(user.Succeeded());
    if (held >= 0) close(held);
    ExpectContent(base, "work/PLAN.dxf", Original());
    if (!c.user_may_remove) {
      EXPECT_EQ(base.Read("work/" + kTemporary), "stale");
    }
  }
}

TEST(SharedFolder, ASecondPassCannotTakeTheTemporaryFileBeforeTheFirstRenamesIt) {
  // Each step after the pass, where the first pass once let its temporary file go; the
  // backup linked, or copied where the drawing's own file cannot be linked.
  struct Step {
    std::string_view before;
    bool copied_backup;
  };
  const Step steps[] = {{"GiveDrawingMetadata", false}, {"LinkDrawing", false},       {"CheckUnchanged", false},
                        {"Rename", false},              {"CopyContent", true},        {"GiveBackupMetadata", true},
                        {"CheckUnchanged", true},       {"Rename", true}};
  for (const Step& step : steps) {
    SCOPED_TRACE(testing::Message() << step.before << (step.copied_backup ? ", backup copied" : ", backup linked"));
    SharedFolder folder;
    const std::string second = testing_support::SampleDrawing(50);
    folder.Write("FIRST.dxf", Original());
    folder.Write("SECOND.dxf", second);
    FailingFileServices files;
    if (step.copied_backup) files.Fail("LinkDrawing", win_error::kNotSameDevice);
    int second_error = 0;
    files.Before(step.before, [&] {
      second_error = ErrorOf([&] { Convert("SECOND.dxf", folder.path(), WithBackup(true), {}); });
    });
    Convert("FIRST.dxf", folder.path(), WithBackup(true), {}, nullptr, files);
    EXPECT_EQ(second_error, 32);
    ExpectContent(folder, "FIRST.dxf", Converted());
    ExpectContent(folder, "FIRST.old", Original());
    ExpectContent(folder, "SECOND.dxf", second);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"FIRST.dxf", "FIRST.old", "SECOND.dxf"}));
  }
}

TEST(SharedFolder, TheTemporaryAndStagingFilesArePrivateWhileWritten) {
  SharedFolder folder;
  folder.Write("PLAN.dxf", Original());
  chmod((folder / "PLAN.dxf").c_str(), 0600);
  FailingFileServices files;
  // A staging file of its own is written only where the drawing's own file cannot be linked.
  files.Fail("LinkDrawing", win_error::kNotSameDevice);
  std::optional<struct stat> temporary;
  std::optional<struct stat> staging;
  files.Before("GiveBackupMetadata", [&] {
    temporary = StatOf(folder / kTemporary);
    staging = StatOf(folder / "PLAN.old.&&&");
  });
  Convert("PLAN.dxf", folder.path(), WithBackup(true), {}, nullptr, files);
  ASSERT_TRUE(temporary && staging);
  EXPECT_EQ(temporary->st_mode & 07777, 0600u);
  EXPECT_EQ(staging->st_mode & 07777, 0600u);
  EXPECT_EQ(StatOf(folder / "PLAN.old").st_mode & 07777, 0600u);
}

TEST(SharedFolder, ADrawingChangedByAnotherProgramDuringThePassIsNotReplaced) {
  struct Case {
    std::string_view name;
    std::function<bool(const std::string& path, off_t size)> change;
  };
  // Writes another program's drawing into `path`, opened with `flags`.
  const auto save_other = [](const std::string& path, int flags) {
    const std::string other_drawing = "  0\r\nSAVED BY ANOTHER PROGRAM\r\n";
    const int fd = open(path.c_str(), O_WRONLY | flags);
    const bool written =
        write(fd, other_drawing.data(), other_drawing.size()) == static_cast<ssize_t>(other_drawing.size());
    return close(fd) == 0 && written;
  };
  const Case cases[] = {
      {"cut to half", [](const std::string& path, off_t size) { return truncate(path.c_str(), size / 2) == 0; }},
      {"emptied", [](const std::string& path, off_t) { return truncate(path.c_str(), 0) == 0; }},
      {"saved anew", [&](const std::string& path, off_t) { return save_other(path, O_TRUNC); }},
      {"grown", [&](const std::string& path, off_t) { return save_other(path, O_APPEND); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    std::string drawing = testing_support::SampleDrawing(10'000);
    drawing.pop_back();  // its end mark, so that what is appended to it still counts
    const auto size = static_cast<off_t>(drawing.size());
    folder.Write("PLAN.DXF", drawing);
    bool changed = false;
    // The other program acts once the pass has read the first part of the drawing.
    const auto change_once = [&](int) {
      if (changed) return;
      changed = true;
      ChildProcess other([&] { return c.change(folder / "PLAN.DXF", size); });
      EXPECT_TRUE(other.Succeeded());
    };
    const std::string expected_after = [&] {
      ScratchFolder scratch;
      scratch.Write("x", drawing);
      EXPECT_TRUE(c.change(scratch / "x", size));
      return scratch.Read("x");
    }();
    try {
      Convert("PLAN.DXF", folder.path(), ConversionOptions{}, change_once, nullptr, SystemFileServices(), 4096);
      ADD_FAILURE() << "replaced a drawing that changed during the pass";
    } catch (const EInOutError& error) {
      EXPECT_STREQ(error.what(), "I/O error 32");
    }
    EXPECT_TRUE(changed);
    EXPECT_TRUE(folder.Read("PLAN.DXF") == expected_after);
    EXPECT_FALSE(folder.Exists("PLAN.old"));
  }
}

TEST(SharedFolder, AChangeByAnotherProgramLateInThePassIsNeverLost) {
  // Each step after the end-of-pass check; the other program writes the drawing there.
  // A linked backup is the drawing's own file, which shares the change: the earlier backup,
  // swapped out, is swapped back. A copied one is complete and checked before the change.
  struct Step {
    std::string_view before;
    int occurrence;
    bool copied_backup;
    bool backup_made;  // the backup is in place and holds the original
  };
  const Step steps[] = {{"Flush", 1, false, false},         {"GiveDrawingMetadata", 1, false, false},
                        {"LinkDrawing", 1, false, false},   {"Flush", 2, false, false},
                        {"CheckUnchanged", 1, false, false}, {"Exchange", 1, false, false},
                        {"CheckUnchanged", 2, false, false}, {"CopyContent", 1, true, false},
                        {"GiveBackupMetadata", 1, true, false}, {"CheckUnchanged", 1, true, false},
                        {"Rename", 1, true, true}};
  const std::string changed = testing_support::SampleDrawing(301);
  for (const Step& step : steps) {
    for (const bool same_size : {false, true}) {
      SCOPED_TRACE(testing::Message() << step.before << " " << step.occurrence
                                      << (step.copied_backup ? ", backup copied" : ", backup linked")
                                      << (same_size ? ", same size" : ", grown"));
      SharedFolder folder;
      folder.Write("PLAN.dxf", Original());
      folder.Write("PLAN.old", "an earlier backup");
      FailingFileServices files;
      if (step.copied_backup) files.Fail("LinkDrawing", win_error::kNotSameDevice);
      const std::string other = same_size ? std::string(Original()).replace(0, 3, "999") : changed;
      files.Before(step.before, [&] { folder.Write("PLAN.dxf", other); }, step.occurrence);
      EXPECT_EQ(ErrorOf([&] { Convert("PLAN.dxf", folder.path(), WithBackup(true), {}, nullptr, files); }), 32);
      ExpectContent(folder, "PLAN.dxf", other);
      ExpectContent(folder, "PLAN.old", step.backup_made ? Original() : "an earlier backup");
      EXPECT_EQ(folder.Names(), (std::set<std::string>{"PLAN.dxf", "PLAN.old"}));
    }
  }
}

// Another program's append, at one moment of a rewrite in place.
struct AppendCase {
  std::string_view name;
  std::string_view before_call;       // a file-service call it comes before, or none
  int occurrence;                     // which call of that operation
  std::optional<RewriteStep> before_step;  // a step inside the rewrite it comes before
  bool converted;                     // the rewrite was on the disk and checked before the append
};

TEST(SharedFolder, AnAppendDuringARewriteInPlaceIsNeverLost) {
  const AppendCase cases[] = {
      {"before the rewrite", "RewriteInPlace", 1, std::nullopt, false},
      {"before the drawing is opened for writing", "", 0, RewriteStep::kOpenForWriting, false},
      {"before the comparison with the opened drawing", "", 0, RewriteStep::kCompareWithOpened, false},
      {"before the new content is written", "", 0, RewriteStep::kCopy, false},
      {"before the flush", "", 0, RewriteStep::kFlush, false},
      {"after the flush", "", 0, RewriteStep::kVerify, false},
      {"after the rewrite, before the backup is put in place", "Rename", 2, std::nullopt, true},
  };
  const std::string appended = "999\r\nADDED BY ANOTHER PROGRAM\r\n";
  // The conversion shortens the first drawing and lengthens the second (lone CRs become CR LF).
  std::string longer = Original();
  for (std::size_t at = 0; (at = longer.find("\r\n", at)) != std::string::npos;) longer.erase(at + 1, 1);
  ASSERT_LT(Converted().size(), Original().size());
  ASSERT_GT(Converted(longer).size(), longer.size());
  for (const std::string& drawing : {Original(), longer}) {
    for (const bool symbolic : {false, true}) {
      for (const AppendCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << (symbolic ? ", a symbolic link" : ", a hard link")
                                        << (&drawing == &longer ? ", growing" : ", shrinking"));
        ScratchFolder folder;
        folder.Write("target.dxf", drawing);
        if (symbolic) {
          ASSERT_EQ(symlink("target.dxf", (folder / "PLAN.dxf").c_str()), 0);
        } else {
          ASSERT_EQ(link((folder / "target.dxf").c_str(), (folder / "PLAN.dxf").c_str()), 0);
        }
        const auto append = [&] {
          const int fd = open((folder / "target.dxf").c_str(), O_WRONLY | O_APPEND);
          ASSERT_GE(fd, 0);
          ASSERT_EQ(write(fd, appended.data(), appended.size()), static_cast<ssize_t>(appended.size()));
          close(fd);
        };
        const std::unique_ptr<FileServices> system = PosixFileServicesWithSteps([&](RewriteStep step) {
          if (step == c.before_step) append();
        });
        FailingFileServices files(*system);
        if (!c.before_call.empty()) files.Before(c.before_call, append, c.occurrence);
        const int error =
            ErrorOf([&] { Convert("PLAN.dxf", folder.path(), WithBackup(true), {}, nullptr, files); });
        std::set<std::string> names{"target.dxf", "PLAN.dxf"};
        if (c.converted) {
          EXPECT_EQ(error, 0);
          ExpectContent(folder, "target.dxf", Converted(drawing) + appended);
          ExpectContent(folder, "PLAN.old", drawing);
          names.insert("PLAN.old");
        } else {
          EXPECT_EQ(error, 32);
          ExpectContent(folder, "target.dxf", drawing + appended);
        }
        EXPECT_EQ(folder.Names(), names);
        EXPECT_TRUE(files.open_files().empty());
      }
    }
  }
}

TEST(SharedFolder, AnAppendDuringARewriteInPlaceWhoseOriginalCannotBeWrittenBackLeavesItKept) {
  ScratchFolder folder;
  folder.Write("target.dxf", Original());
  ASSERT_EQ(symlink("target.dxf", (folder / "PLAN.dxf").c_str()), 0);
  const std::string appended = "999\r\nADDED BY ANOTHER PROGRAM\r\n";
  const std::unique_ptr<FileServices> system = PosixFileServicesWithSteps([&](RewriteStep step) {
    if (step == RewriteStep::kVerify) folder.Write("target.dxf", folder.Read("target.dxf") + appended);
  });
  FailingFileServices files(*system);
  files.Fail("RestoreInPlace", win_error::kDiskFull);
  try {
    Convert("PLAN.dxf", folder.path(), WithBackup(true), {}, nullptr, files);
    ADD_FAILURE() << "reported a rewrite that another program wrote into as done";
  } catch (const EOriginalKept& error) {
    EXPECT_EQ(error.file(), "PLAN.dxf.kept.&&&");
    EXPECT_NE(std::string_view(error.what()).find("I/O error 32"), std::string_view::npos) << error.what();
  }
  ExpectContent(folder, "PLAN.dxf.kept.&&&", Original());
  ExpectContent(folder, "target.dxf", Converted() + appended);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"target.dxf", "PLAN.dxf", "PLAN.dxf.kept.&&&"}));
}

// The names of the pass's own files in `folder` while it rewrites `name` in place.
std::set<std::string> WorkingNamesDuringARewrite(const ScratchFolder& folder, const std::string& name) {
  std::set<std::string> working;
  const auto look = [&] {
    for (const std::string& file : folder.Names()) {
      if (file.ends_with(".&&&") && file != kTemporary) working.insert(file);
    }
  };
  // The original is copied under the backup's staging name, then renamed to the kept name.
  const std::unique_ptr<FileServices> system = PosixFileServicesWithSteps([&](RewriteStep step) {
    if (step == RewriteStep::kOpenForWriting) look();
  });
  FailingFileServices files(*system);
  files.Before("Rename", look);
  Convert(name, folder.path(), WithBackup(true), {}, nullptr, files);
  return working;
}

TEST(SharedFolder, ADrawingWithANameNearTheLimitIsBackedUpAndRewrittenInPlace) {
  // Two names that differ only in their last bytes, and one whose cut would fall inside a letter.
  const std::string stem(242, 'x');
  const std::string accented = std::string(231, 'y') + "\xc5\xbe\xc5\xbe\xc5\xbe\xc5\xbe";
  const std::string names[] = {stem + "1234567.dxf", stem + "1234568.dxf", std::string(251, 'z') + ".dxf",
                               accented + "abcdefghi.dxf"};
  std::set<std::string> all_working;
  for (const std::string& name : names) {
    SCOPED_TRACE(name.size());
    ASSERT_GE(name.size(), 252u);
    ScratchFolder folder;
    folder.Write(name, Original());
    // A second name makes the pass rewrite the drawing's own file and keep its original meanwhile.
    ASSERT_EQ(link((folder / name).c_str(), (folder / "twin.dxf").c_str()), 0);
    const std::set<std::string> working = WorkingNamesDuringARewrite(folder, name);
    ExpectContent(folder, name, Converted());
    ExpectContent(folder, "twin.dxf", Converted());
    ExpectContent(folder, BackupName(name), Original());
    EXPECT_EQ(folder.Names(), (std::set<std::string>{name, "twin.dxf", BackupName(name)}));
    // The kept copy and the backup's staging name, each cut to fit.
    ASSERT_EQ(working.size(), 2u);
    for (const std::string& file : working) {
      EXPECT_LE(file.size(), 255u);
      const std::size_t cut = file.rfind('~');
      ASSERT_NE(cut, std::string::npos) << file;
      EXPECT_NE(static_cast<unsigned char>(file[cut - 1]) & 0xc0, 0xc0) << "a letter cut in two";
      all_working.insert(file);
      // A working name is refused as a drawing, however short it was made.
      EXPECT_THROW(Convert(file, folder.path(), WithBackup(true), {}), ENameRefused);
    }
  }
  // No two drawings share a working name.
  EXPECT_EQ(all_working.size(), 2 * std::size(names));
}

TEST(SharedFolder, AnOpenForWritingDuringThePassFailsItEvenWithoutAWrite) {
  REQUIRE_ROOT();
  SharedFolder folder;
  REQUIRE_LEASES(folder);
  folder.Write("PLAN.dxf", Original());
  FailingFileServices files;
  files.Before("Flush", [&] { close(open((folder / "PLAN.dxf").c_str(), O_WRONLY)); });
  EXPECT_EQ(ErrorOf([&] { Convert("PLAN.dxf", folder.path(), WithBackup(true), {}, nullptr, files); }), 32);
  ExpectContent(folder, "PLAN.dxf", Original());
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"PLAN.dxf"}));
}

TEST(SharedFolder, ADrawingOpenForWritingElsewhereFailsAtOnce) {
  REQUIRE_ROOT();
  SharedFolder folder;
  REQUIRE_LEASES(folder);
  folder.Write("PLAN.dxf", Original());
  const int writer = open((folder / "PLAN.dxf").c_str(), O_WRONLY);
  ASSERT_GE(writer, 0);
  EXPECT_EQ(ErrorOf([&] { Convert("PLAN.dxf", folder.path(), WithBackup(true), {}); }), 32);
  close(writer);
  ExpectContent(folder, "PLAN.dxf", Original());
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"PLAN.dxf"}));
}

// Queues the lease signal, SIGRTMIN+4, as any program of the same user may, once with each
// descriptor number that a pass may hold as its value, where a lease break carries it.
void ForgeLeaseSignals() {
  for (int fd = 0; fd < 256; ++fd) {
    sigval value{};
    value.sival_int = fd;
    sigqueue(getpid(), SIGRTMIN + 4, value);
  }
}

TEST(SharedFolder, AForgedLeaseSignalDoesNotFailThePass) {
  REQUIRE_ROOT();
  SharedFolder folder;
  REQUIRE_LEASES(folder);
  folder.Write("PLAN.dxf", Original());
  FailingFileServices files;
  files.Before("Flush", ForgeLeaseSignals);
  EXPECT_EQ(ErrorOf([&] { Convert("PLAN.dxf", folder.path(), WithBackup(true), {}, nullptr, files); }), 0);
  ExpectContent(folder, "PLAN.dxf", Converted());
  ExpectContent(folder, "PLAN.old", Original());
}

// The signals that the program's own handler, installed before the engine's, was there for.
std::atomic<int> queued_to_the_program{0};

void CountQueuedSignals(int, siginfo_t* info, void*) {
  if (info->si_code == SI_QUEUE) ++queued_to_the_program;
}

TEST(SharedFolder, TheLeaseSignalsThatAreNotLeaseBreaksGoToTheHandlerThatWasThere) {
  REQUIRE_ROOT();
  SharedFolder folder;
  REQUIRE_LEASES(folder);
  folder.Write("PLAN.dxf", Original());
  // In a process started afresh, in which no pass has installed the engine's handler yet,
  // and which converts the drawing of its own run of these lines.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(
      {
        struct sigaction own {};
        own.sa_sigaction = CountQueuedSignals;
        own.sa_flags = SA_SIGINFO;
        sigemptyset(&own.sa_mask);
        sigaction(SIGRTMIN + 4, &own, nullptr);
        FailingFileServices files;
        files.Before("Flush", ForgeLeaseSignals);
        const int error = ErrorOf([&] { Convert("PLAN.dxf", folder.path(), WithBackup(true), {}, nullptr, files); });
        std::exit(error == 0 && queued_to_the_program == 256 ? 0 : 1);
      },
      testing::ExitedWithCode(0), "");
}

TEST(SharedFolder, ANameSwappedForAFifoNeverHangsThePass) {
  const RaceCase cases[] = {
      {"the drawing's name before the backup copy", "CopyContent", 1,
       [](const SharedFolder& folder, const PrivateFile&) {
         unlink((folder / "PLAN.dxf").c_str());
         mkfifo((folder / "PLAN.dxf").c_str(), 0666);
       }},
      {"the link's target before the rewrite", "RewriteInPlace", 1,
       [](const SharedFolder& folder, const PrivateFile&) {
         rename((folder / "target.dxf").c_str(), (folder / "moved.dxf").c_str());
         mkfifo((folder / "target.dxf").c_str(), 0666);
       }},
  };
  for (const RaceCase& c : cases) {
    SCOPED_TRACE(c.name);
    SharedFolder folder;
    const PrivateFile unused;
    folder.Write("target.dxf", Original());
    ASSERT_EQ(symlink("target.dxf", (folder / "PLAN.dxf").c_str()), 0);
    FailingFileServices files;
    files.Before(c.before, [&] { c.act(folder, unused); }, c.occurrence);
    // The pass either finishes on the file it opened or refuses; it never waits for a writer.
    try {
      Convert("PLAN.dxf", folder.path(), WithBackup(true), {}, nullptr, files);
      ExpectContent(folder, "moved.dxf", Converted());
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.error_code(), 32);
    }
    EXPECT_FALSE(folder.Exists(kTemporary));
  }
}

// The raw value of an extended attribute, empty when there is none.
std::string AttributeOf(const std::string& path, const char* name) {
  std::string value(4096, '\0');
  const ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
  value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
  return value;
}

// Gives the drawing an access list entry and a user attribute, as a CAD office's file
// server does; false where the file system keeps neither.
bool GiveAccessListAndAttribute(const std::string& path) {
  return std::system(("setfacl -m u:1:r '" + path + "' 2>/dev/null").c_str()) == 0 &&
         setxattr(path.c_str(), "user.project", "bridge", 6, 0) == 0;
}

// Owner, group, mode, access list and user attribute of a file, to compare before and after.
struct Metadata {
  uid_t owner;
  gid_t group;
  mode_t mode;
  std::string access_list;
  std::string attribute;
  friend bool operator==(const Metadata&, const Metadata&) = default;
};

Metadata MetadataOf(const std::string& path) {
  const struct stat st = StatOf(path);
  return {st.st_uid, st.st_gid, st.st_mode & 07777, AttributeOf(path, "system.posix_acl_access"),
          AttributeOf(path, "user.project")};
}

// Runs `work` as the second user, in a process of its own and with the given further groups
// besides its own; true when it returned true.
bool AsOtherUser(const std::function<bool()>& work, const std::vector<gid_t>& further_groups = {}) {
  ChildProcess child([&] {
    if (setgroups(further_groups.size(), further_groups.data()) != 0 ||
        setresgid(kOtherGroup, kOtherGroup, kOtherGroup) != 0 || setresuid(kOtherUser, kOtherUser, kOtherUser) != 0) {
      return false;
    }
    return work();
  });
  return child.Succeeded();
}

struct MetadataCase {
  std::string_view name;
  bool as_other_user;
  uid_t owner;  // of the drawing; the folder belongs to root and may be written by all
  gid_t group;
  bool renamed;  // the converted drawing is a new file, not the old one rewritten
};

TEST(SharedFolder, TheDrawingKeepsOwnerGroupAccessListAndAttributes) {
  REQUIRE_ROOT();
  const MetadataCase cases[] = {
      {"root converts another user's drawing", false, kOtherUser, kOtherGroup, true},
      {"a user converts the group-writable drawing of another user", true, 1, kOtherGroup, false},
  };
  for (const MetadataCase& c : cases) {
    SCOPED_TRACE(c.name);
    SharedFolder folder;
    folder.Write("PLAN.dxf", Original());
    ASSERT_EQ(chown((folder / "PLAN.dxf").c_str(), c.owner, c.group), 0);
    ASSERT_EQ(chmod((folder / "PLAN.dxf").c_str(), 0664), 0);
    if (!GiveAccessListAndAttribute(folder / "PLAN.dxf")) {
      GTEST_SKIP() << "the file system of the scratch folder keeps no access lists or user attributes";
    }
    const Metadata before = MetadataOf(folder / "PLAN.dxf");
    ASSERT_FALSE(before.access_list.empty());
    const ino_t inode = StatOf(folder / "PLAN.dxf").st_ino;
    const auto convert = [&] {
      Convert("PLAN.dxf", folder.path(), WithBackup(true), {});
      return true;
    };
    if (c.as_other_user) {
      ASSERT_TRUE(AsOtherUser(convert));
    } else {
      convert();
    }
    ExpectContent(folder, "PLAN.dxf", Converted());
    ExpectContent(folder, "PLAN.old", Original());
    EXPECT_TRUE(MetadataOf(folder / "PLAN.dxf") == before);
    // The backup is the converting user's own file where only root may give it away, and
    // keeps everything else: a user the access list leaves out may not read it either.
    Metadata backup = before;
    if (c.as_other_user) backup.owner = kOtherUser;
    EXPECT_TRUE(MetadataOf(folder / "PLAN.old") == backup);
    EXPECT_EQ(StatOf(folder / "PLAN.dxf").st_ino != inode, c.renamed);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"PLAN.dxf", "PLAN.old"}));
  }
}

TEST(SharedFolder, ADrawingWithoutAnAccessListGivesItsBackupNoneFromTheFolder) {
  REQUIRE_ROOT();
  SharedFolder folder;
  // The folder would give every new file an entry for user 1.
  if (std::system(("setfacl -d -m u::rwx,g::rwx,o::rwx,u:1:rw '" + folder.path() + "' 2>/dev/null").c_str()) != 0) {
    GTEST_SKIP() << "the file system of the scratch folder keeps no access lists";
  }
  folder.Plant("PLAN.dxf", Original(), 0660);
  // The drawing came from elsewhere, without the folder's list.
  removexattr((folder / "PLAN.dxf").c_str(), "system.posix_acl_access");
  ASSERT_TRUE(AttributeOf(folder / "PLAN.dxf", "system.posix_acl_access").empty());
  Convert("PLAN.dxf", folder.path(), WithBackup(true), {});
  ExpectContent(folder, "PLAN.old", Original());
  EXPECT_TRUE(AttributeOf(folder / "PLAN.old", "system.posix_acl_access").empty());
  EXPECT_TRUE(AttributeOf(folder / "PLAN.dxf", "system.posix_acl_access").empty());
  EXPECT_EQ(StatOf(folder / "PLAN.old").st_mode & 07777, 0660u);
}

struct BackupGroupCase {
  std::string_view name;
  gid_t drawing_group;
  std::vector<gid_t> further_groups;  // of the converting user, besides its own group
  mode_t drawing_mode;
  bool attribute_only_root_may_give;  // with an access list
  gid_t backup_group;
  mode_t backup_mode;
};

// Gives the drawing an access list and a file capability, an attribute that only root may
// set; false where the file system keeps neither.
bool GiveAccessListAndCapability(const std::string& path) {
  const vfs_cap_data capability{VFS_CAP_REVISION_2 | VFS_CAP_FLAGS_EFFECTIVE, {{1u << CAP_NET_RAW, 0}, {0, 0}}};
  return std::system(("setfacl -m u:1:r '" + path + "' 2>/dev/null").c_str()) == 0 &&
         setxattr(path.c_str(), "security.capability", &capability, sizeof capability, 0) == 0;
}

TEST(SharedFolder, ABackupKeepsTheDrawingsGroupOrDropsTheGroupsRights) {
  REQUIRE_ROOT();
  constexpr gid_t kProjectGroup = 4321;
  const BackupGroupCase cases[] = {
      {"the converting user belongs to the drawing's group", kProjectGroup, {kProjectGroup}, 0664, false,
       kProjectGroup, 0664},
      {"the converting user is outside the drawing's group", kProjectGroup, {}, 0666, false, kOtherGroup, 0606},
      {"the access list cannot be carried with the other attributes", kProjectGroup, {kProjectGroup}, 0664, true,
       kProjectGroup, 0600},
  };
  for (const BackupGroupCase& c : cases) {
    SCOPED_TRACE(c.name);
    SharedFolder folder;
    folder.Write("PLAN.dxf", Original());
    ASSERT_EQ(chown((folder / "PLAN.dxf").c_str(), 1, c.drawing_group), 0);
    ASSERT_EQ(chmod((folder / "PLAN.dxf").c_str(), c.drawing_mode), 0);
    if (c.attribute_only_root_may_give && !GiveAccessListAndCapability(folder / "PLAN.dxf")) {
      GTEST_SKIP() << "the file system of the scratch folder keeps no access lists or capabilities";
    }
    ASSERT_TRUE(AsOtherUser(
        [&] {
          Convert("PLAN.dxf", folder.path(), WithBackup(true), {});
          return true;
        },
        c.further_groups));
    ExpectContent(folder, "PLAN.dxf", Converted());
    ExpectContent(folder, "PLAN.old", Original());
    const struct stat backup = StatOf(folder / "PLAN.old");
    EXPECT_EQ(backup.st_uid, kOtherUser);
    EXPECT_EQ(backup.st_gid, c.backup_group);
    EXPECT_EQ(backup.st_mode & 07777, c.backup_mode);
  }
}

TEST(SharedFolder, AUserWhoMayNotWriteAnotherUsersDrawingLeavesItAndItsOwnerAlone) {
  REQUIRE_ROOT();
  SharedFolder folder;
  folder.Write("PLAN.dxf", Original());
  ASSERT_EQ(chown((folder / "PLAN.dxf").c_str(), 1, 1), 0);
  ASSERT_EQ(chmod((folder / "PLAN.dxf").c_str(), 0644), 0);
  const Metadata before = MetadataOf(folder / "PLAN.dxf");
  EXPECT_TRUE(AsOtherUser([&] {
    return ErrorOf([&] { Convert("PLAN.dxf", folder.path(), WithBackup(true), {}); }) == 5;
  }));
  ExpectContent(folder, "PLAN.dxf", Original());
  EXPECT_TRUE(MetadataOf(folder / "PLAN.dxf") == before);
  EXPECT_EQ(folder.Names(), std::set<std::string>{"PLAN.dxf"});
}

std::set<std::string> NamesIn(const std::string& path) {
  std::set<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(path)) names.insert(entry.path().filename());
  return names;
}

// A folder of root's that no other user may enter, with a drawing in a folder of its own:
// where a link of the second user would like to lead the pass.
class PrivateFolder {
 public:
  PrivateFolder() {
    chmod(folder_.path().c_str(), 0700);
    mkdir((folder_ / "inner").c_str(), 0700);
    folder_.Write("inner/plan.dxf", Original());
    chmod((folder_ / "inner/plan.dxf").c_str(), 0600);
  }
  const std::string& path() const { return folder_.path(); }
  std::string drawing() const { return folder_ / "inner/plan.dxf"; }
  void ExpectUntouched() const {
    ExpectContent(folder_, "inner/plan.dxf", Original());
    EXPECT_EQ(folder_.Names(), std::set<std::string>{"inner"});
    EXPECT_EQ(NamesIn(folder_ / "inner"), std::set<std::string>{"plan.dxf"});
  }

 private:
  ScratchFolder folder_;
};

// A link of root's own, which the pass trusts.
void RootLink(const SharedFolder& folder, const std::string& name, const std::string& target) {
  ASSERT_EQ(symlink(target.c_str(), (folder / name).c_str()), 0);
}

struct FolderLinkCase {
  std::string_view name;
  std::function<void(const SharedFolder&, const PrivateFolder&)> plant;
  std::string directory;  // of the drawing, below the shared folder
  std::string drawing;
  // Run right before the pass opens the drawing's folder: a swap after a listing named it.
  std::function<void(const SharedFolder&, const PrivateFolder&)> swap = nullptr;
  bool relative = false;  // the folder is named relative to the shared folder, the current one
};

TEST(SharedFolder, ALinkOfAnotherUserAnywhereOnThePathIsNotFollowed) {
  REQUIRE_ROOT();
  const FolderLinkCase cases[] = {
      {"the drawing's folder is the other user's link", [](const SharedFolder& f, const PrivateFolder& secret) {
         f.PlantLink("proj", secret.path() + "/inner");
       }, "proj", "plan.dxf"},
      {"a folder further up is the other user's link", [](const SharedFolder& f, const PrivateFolder& secret) {
         f.PlantLink("proj", secret.path());
       }, "proj/inner", "plan.dxf"},
      {"the folder is named relative to the current one", [](const SharedFolder& f, const PrivateFolder& secret) {
         f.PlantLink("proj", secret.path());
       }, "proj/inner", "plan.dxf", nullptr, true},
      {"a folder listed as a folder is swapped for a link before the pass opens it",
       [](const SharedFolder& f, const PrivateFolder&) {
         ASSERT_EQ(mkdir((f / "proj").c_str(), 0777), 0);
         f.Plant("proj/plan.dxf", Original(), 0666);
       }, "proj", "plan.dxf", [](const SharedFolder& f, const PrivateFolder& secret) {
         ASSERT_EQ(rename((f / "proj").c_str(), (f / "listed").c_str()), 0);
         f.PlantLink("proj", secret.path() + "/inner");
       }},
      {"root's link to a drawing leads through the other user's folder link",
       [](const SharedFolder& f, const PrivateFolder& secret) {
         f.PlantLink("proj", secret.path());
         RootLink(f, "current.dxf", "proj/inner/plan.dxf");
       }, "", "current.dxf"},
      {"root's link to a drawing that the other user made a link", [](const SharedFolder& f, const PrivateFolder& secret) {
         RootLink(f, "current.dxf", "plan_v3.dxf");
         f.PlantLink("plan_v3.dxf", secret.drawing());
       }, "", "current.dxf"},
      {"the other user's link to root's own link", [](const SharedFolder& f, const PrivateFolder& secret) {
         f.PlantLink("current.dxf", "plan_v3.dxf");
         RootLink(f, "plan_v3.dxf", secret.drawing());
       }, "", "current.dxf"},
  };
  for (const FolderLinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    SharedFolder folder;
    const PrivateFolder secret;
    c.plant(folder, secret);
    FailingFileServices files;
    if (c.swap) files.Before("OpenFolder", [&] { c.swap(folder, secret); });
    const std::string directory = c.directory.empty() ? folder.path() : folder / c.directory;
    const auto convert = [&](const std::string& in) {
      return ErrorOf([&] { Convert(c.drawing, in, WithBackup(true), {}, nullptr, files); });
    };
    if (c.relative) {
      ChildProcess child([&] { return chdir(folder.path().c_str()) == 0 && convert(c.directory) == 5; });
      EXPECT_TRUE(child.Succeeded());
    } else {
      EXPECT_EQ(convert(directory), 5);
    }
    secret.ExpectUntouched();
    EXPECT_FALSE(folder.Exists(kTemporary));
    EXPECT_FALSE(folder.Exists("current.old"));
    if (c.swap) ExpectContent(folder, "listed/plan.dxf", Original());
    EXPECT_TRUE(files.open_files().empty());
  }
}

struct AllowedLinkCase {
  std::string_view name;
  // Plants the links and gives the file that the drawing's name must lead to.
  std::function<std::string(const SharedFolder&, const SharedFolder& theirs)> plant;
  std::string directory;
  std::string drawing;
};

TEST(SharedFolder, LinksOfRootOfTheConvertingUserOrOfTheTargetsOwnerAreFollowed) {
  REQUIRE_ROOT();
  const AllowedLinkCase cases[] = {
      {"the other user's folder link to a folder of that user", [](const SharedFolder& f, const SharedFolder& theirs) {
         f.PlantLink("proj", theirs.path());
         return theirs / "plan.dxf";
       }, "proj", "plan.dxf"},
      {"root's folder link to another user's folder", [](const SharedFolder& f, const SharedFolder& theirs) {
         RootLink(f, "proj", theirs.path());
         return theirs / "plan.dxf";
       }, "proj", "plan.dxf"},
      {"a chain of the other user's links to that user's drawing",
       [](const SharedFolder& f, const SharedFolder& theirs) {
         f.PlantLink("current.dxf", "proj/plan_v3.dxf");
         f.PlantLink("proj", theirs.path());
         theirs.PlantLink("plan_v3.dxf", "plan.dxf");
         return theirs / "plan.dxf";
       }, "", "current.dxf"},
      {"root's link through a link of the drawing's owner", [](const SharedFolder& f, const SharedFolder& theirs) {
         RootLink(f, "current.dxf", theirs / "plan_v3.dxf");
         theirs.PlantLink("plan_v3.dxf", "plan.dxf");
         return theirs / "plan.dxf";
       }, "", "current.dxf"},
  };
  for (const AllowedLinkCase& c : cases) {
    SCOPED_TRACE(c.name);
    SharedFolder folder;
    SharedFolder theirs;
    theirs.Plant("plan.dxf", Original(), 0644);
    lchown(theirs.path().c_str(), kOtherUser, kOtherGroup);
    const std::string target = c.plant(folder, theirs);
    Convert(c.drawing, c.directory.empty() ? folder.path() : folder / c.directory, WithBackup(true), {});
    ExpectContent(theirs, "plan.dxf", Converted());
    EXPECT_EQ(StatOf(target).st_uid, kOtherUser);
  }
}

TEST(SharedFolder, TheBackupAndKeptCopyOfALinkedDrawingLieBesideItsFileWithItsOwnerAndAccessList) {
  REQUIRE_ROOT();
  for (const bool killed : {false, true}) {
    SCOPED_TRACE(killed ? "killed while rewriting" : "converted");
    SharedFolder folder;
    // The other user's own folder, which nobody else may enter, and a drawing in it that the
    // other user links from the shared folder.
    ScratchFolder theirs;
    folder.PlantLink("current.dxf", theirs / "plan.dxf");
    theirs.Write("plan.dxf", Original());
    ASSERT_EQ(chown((theirs / "plan.dxf").c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(chmod((theirs / "plan.dxf").c_str(), 0640), 0);
    if (!GiveAccessListAndAttribute(theirs / "plan.dxf")) {
      GTEST_SKIP() << "the file system of the scratch folder keeps no access lists or user attributes";
    }
    ASSERT_EQ(chown(theirs.path().c_str(), kOtherUser, kOtherGroup), 0);
    ASSERT_EQ(chmod(theirs.path().c_str(), 0700), 0);
    const Metadata before = MetadataOf(theirs / "plan.dxf");
    const std::string copy = killed ? "current.dxf.kept.&&&" : "current.old";
    if (killed) {
      ChildProcess pass([&] {
        FailingFileServices files;
        files.Before("RewriteInPlace", [] { _exit(9); });
        Convert("current.dxf", folder.path(), WithBackup(true), {}, nullptr, files);
        return true;
      });
      EXPECT_FALSE(pass.Succeeded());
      ExpectContent(theirs, copy, Original());
      EXPECT_TRUE(MetadataOf(theirs / copy) == before);
      try {
        Convert("current.dxf", folder.path(), WithBackup(true), {});
        ADD_FAILURE() << "converted beside a kept copy";
      } catch (const EOriginalRestored& error) {
        // Named with its folder, since it is not where the drawing was named.
        EXPECT_EQ(error.file(), theirs / copy);
      }
      ExpectContent(theirs, "plan.dxf", Original());
      // A killed pass leaves its temporary file, which the next converting run removes.
      EXPECT_EQ(theirs.Names(), (std::set<std::string>{"plan.dxf", kTemporary}));
    } else {
      Convert("current.dxf", folder.path(), WithBackup(true), {});
      ExpectContent(theirs, "plan.dxf", Converted());
      ExpectContent(theirs, copy, Original());
      EXPECT_TRUE(MetadataOf(theirs / copy) == before);
      EXPECT_EQ(theirs.Names(), (std::set<std::string>{"plan.dxf", copy}));
    }
    EXPECT_EQ(folder.Names(), std::set<std::string>{"current.dxf"});
  }
}

TEST(SharedFolder, AProtectedBackupOfALinkedDrawingLeavesTheOriginalKeptAndNamed) {
  ScratchFolder folder;
  folder.Write("target.dxf", Original());
  ASSERT_EQ(symlink("target.dxf", (folder / "PLAN.dxf").c_str()), 0);
  folder.Write("PLAN.old", "protected");
  chmod((folder / "PLAN.old").c_str(), 0444);
  try {
    Convert("PLAN.dxf", folder.path(), WithBackup(true), {});
    ADD_FAILURE() << "replaced a protected backup";
  } catch (const EOriginalKept& error) {
    EXPECT_EQ(error.file(), "PLAN.dxf.kept.&&&");
    EXPECT_NE(std::string_view(error.what()).find("PLAN.old"), std::string_view::npos);
  }
  ExpectContent(folder, "target.dxf", Converted());
  ExpectContent(folder, "PLAN.old", "protected");
  ExpectContent(folder, "PLAN.dxf.kept.&&&", Original());
  EXPECT_FALSE(folder.Exists(kTemporary));
}

struct InterruptedCase {
  std::string_view name;
  bool backup;
  bool symbolic;  // PLAN.dxf is a symbolic link to target.dxf, else a second (hard) name of it
};

TEST(SharedFolder, AKillDuringARewriteInPlaceLeavesTheWholeOriginalWhichTheNextRunWritesBack) {
  const InterruptedCase cases[] = {
      {"through a link, with backup", true, true},
      {"through a link, without backup", false, true},
      {"a hard link, with backup", true, false},
      {"a hard link, without backup", false, false},
  };
  for (const InterruptedCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write("target.dxf", Original());
    if (c.symbolic) {
      ASSERT_EQ(symlink("target.dxf", (folder / "PLAN.dxf").c_str()), 0);
    } else {
      ASSERT_EQ(link((folder / "target.dxf").c_str(), (folder / "PLAN.dxf").c_str()), 0);
    }
    const ino_t drawing = StatOf(folder / "target.dxf").st_ino;
    // The pass dies halfway through writing the drawing's own file.
    ChildProcess killed([&] {
      FailingFileServices files;
      files.Before("RewriteInPlace", [&] {
        folder.Write("target.dxf", Converted().substr(0, Converted().size() / 2));
        _exit(9);
      });
      Convert("PLAN.dxf", folder.path(), WithBackup(c.backup), {}, nullptr, files);
      return true;
    });
    EXPECT_FALSE(killed.Succeeded());
    ExpectContent(folder, "PLAN.dxf.kept.&&&", Original());
    try {
      Convert("PLAN.dxf", folder.path(), WithBackup(c.backup), {});
      ADD_FAILURE() << "converted the half-written drawing";
    } catch (const EOriginalRestored& notice) {
      EXPECT_EQ(notice.file(), "PLAN.dxf.kept.&&&");
      EXPECT_NE(std::string_view(notice.what()).find("PLAN.dxf.kept.&&&"), std::string_view::npos);
    }
    // Written back into the drawing's own file: every name of it and the link see the original.
    ExpectContent(folder, "target.dxf", Original());
    ExpectContent(folder, "PLAN.dxf", Original());
    EXPECT_EQ(StatOf(folder / "target.dxf").st_ino, drawing);
    EXPECT_EQ(S_ISLNK(StatOf(folder / "PLAN.dxf").st_mode), c.symbolic);
    EXPECT_FALSE(folder.Exists("PLAN.dxf.kept.&&&"));
    // The next run converts the drawing as usual.
    Convert("PLAN.dxf", folder.path(), WithBackup(c.backup), {});
    ExpectContent(folder, "PLAN.dxf", Converted());
    ExpectContent(folder, "target.dxf", Converted());
    EXPECT_EQ(StatOf(folder / "target.dxf").st_ino, drawing);
    if (c.backup) ExpectContent(folder, "PLAN.old", Original());
    EXPECT_EQ(folder.Exists("PLAN.old"), c.backup);
    EXPECT_FALSE(folder.Exists("PLAN.dxf.kept.&&&"));
    EXPECT_FALSE(folder.Exists(kTemporary));
  }
}

TEST(SharedFolder, TwoDrawingsWhoseNamesDifferInCaseKeepTheirOriginalsApart) {
  ScratchFolder folder;
  folder.Write("one.dxf", Original());
  const std::string second = testing_support::SampleDrawing(400);
  folder.Write("two.dxf", second);
  ASSERT_EQ(symlink("one.dxf", (folder / "PLAN.dxf").c_str()), 0);
  ASSERT_EQ(symlink("two.dxf", (folder / "PLAN.DXF").c_str()), 0);
  if (folder.Names().size() != 4) GTEST_SKIP() << "names that differ in case only are one file here";
  // The rewrite of PLAN.dxf dies halfway, leaving its original kept.
  ChildProcess killed([&] {
    FailingFileServices files;
    files.Before("RewriteInPlace", [&] { _exit(9); });
    Convert("PLAN.dxf", folder.path(), WithBackup(false), {}, nullptr, files);
    return true;
  });
  EXPECT_FALSE(killed.Succeeded());
  ExpectContent(folder, "PLAN.dxf.kept.&&&", Original());
  // The other drawing neither takes that copy for its own nor writes it back.
  Convert("PLAN.DXF", folder.path(), WithBackup(false), {});
  ExpectContent(folder, "two.dxf", Converted(second));
  ExpectContent(folder, "PLAN.dxf.kept.&&&", Original());
  try {
    Convert("PLAN.dxf", folder.path(), WithBackup(false), {});
    ADD_FAILURE() << "converted a drawing whose original is still kept";
  } catch (const EOriginalRestored& notice) {
    EXPECT_EQ(notice.file(), "PLAN.dxf.kept.&&&");
  }
  ExpectContent(folder, "one.dxf", Original());
  ExpectContent(folder, "two.dxf", Converted(second));
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"one.dxf", "two.dxf", "PLAN.dxf", "PLAN.DXF"}));
}

struct UnstartedRewriteCase {
  std::string_view name;
  int error;
  std::function<void(FailingFileServices&)> prevent;  // keeps the rewrite from starting
};

TEST(SharedFolder, ARewriteThatNeverStartedLeavesNoKeptCopy) {
  const UnstartedRewriteCase cases[] = {
      {"the disk is full", 112, [](FailingFileServices& files) { files.Fail("RewriteInPlace", 112); }},
      {"no descriptor is left to open the drawing for writing", 4,
       [](FailingFileServices& files) {
         files.Before("RewriteInPlace", [] {
           // Every descriptor below the lowest free one is in use.
           const int lowest_free = dup(STDIN_FILENO);
           close(lowest_free);
           const rlimit limit{static_cast<rlim_t>(lowest_free), static_cast<rlim_t>(lowest_free)};
           setrlimit(RLIMIT_NOFILE, &limit);
         });
       }},
  };
  for (const UnstartedRewriteCase& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write("target.dxf", Original());
    ASSERT_EQ(symlink("target.dxf", (folder / "PLAN.dxf").c_str()), 0);
    // In a process of its own, whose descriptor limit the test may lower.
    ChildProcess failed([&] {
      FailingFileServices files;
      c.prevent(files);
      return ErrorOf([&] { Convert("PLAN.dxf", folder.path(), WithBackup(true), {}, nullptr, files); }) == c.error;
    });
    EXPECT_TRUE(failed.Succeeded());
    ExpectContent(folder, "target.dxf", Original());
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"target.dxf", "PLAN.dxf"}));
    // Nothing stands in the way of the next run.
    Convert("PLAN.dxf", folder.path(), WithBackup(true), {});
    ExpectContent(folder, "target.dxf", Converted());
    ExpectContent(folder, "PLAN.old", Original());
  }
}

struct KeptNameCase {
  std::string_view name;
  std::function<void(const SharedFolder&, const PrivateFile&)> plant;  // puts something under PLAN.dxf.kept.&&&
  bool restored;  // written back into the drawing as its whole original
};

TEST(SharedFolder, OnlyAKeptCopyThatAPassMadeIsWrittenBackAsTheOriginal) {
  REQUIRE_ROOT();
  const std::string kept = "PLAN.dxf.kept.&&&";
  const KeptNameCase cases[] = {
      {"a file of the other user", [&](const SharedFolder& f, const PrivateFile&) { f.Plant(kept, "planted"); }, false},
      {"the other user's link to a secret",
       [&](const SharedFolder& f, const PrivateFile& secret) { f.PlantLink(kept, secret.path()); }, false},
      {"a second name of the drawing",
       [&](const SharedFolder& f, const PrivateFile&) { link((f / "PLAN.dxf").c_str(), (f / kept).c_str()); }, false},
      {"a copy as an interrupted pass of root's left it",
       [&](const SharedFolder& f, const PrivateFile&) { f.Write(kept, Original()); }, true},
  };
  // The drawing as a pass killed halfway through its rewrite leaves it.
  const std::string half_written = Converted().substr(0, 1000) + Original().substr(1000);
  for (const KeptNameCase& c : cases) {
    SCOPED_TRACE(c.name);
    SharedFolder folder;
    const PrivateFile secret;
    folder.Write("PLAN.dxf", half_written);
    c.plant(folder, secret);
    std::set<std::string> names = folder.Names();
    try {
      Convert("PLAN.dxf", folder.path(), WithBackup(true), {});
      ADD_FAILURE() << "converted beside an unexplained kept copy";
    } catch (const EOriginalRestored& notice) {
      EXPECT_TRUE(c.restored) << notice.what();
      EXPECT_EQ(notice.file(), kept);
      names.erase(kept);
    } catch (const ENameRefused& error) {
      EXPECT_FALSE(c.restored) << error.what();
      EXPECT_NE(std::string_view(error.what()).find(kept), std::string_view::npos) << error.what();
      EXPECT_EQ(std::string_view(error.what()).find("original of this drawing"), std::string_view::npos);
    }
    ExpectContent(folder, "PLAN.dxf", c.restored ? Original() : half_written);
    EXPECT_EQ(folder.Names(), names);
    secret.ExpectUntouched();
  }
}

}  // namespace
}  // namespace kalvoro
