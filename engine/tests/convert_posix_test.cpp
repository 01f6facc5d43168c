// What a pass does with POSIX permissions, links, FIFOs and locks of other programs.
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "convert_fixture.h"
#include "failing_file_services.h"
#include "kalvoro/conversion_run.h"
#include "kalvoro/convert.h"
#include "kalvoro/error.h"

namespace kalvoro {
namespace {

using namespace testing_support;

mode_t ModeOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(stat(path.c_str(), &st), 0);
  return st.st_mode & 07777;
}

TEST(Convert, RefusesToReplaceAReadOnlyFile) {
  ScratchFolder folder;
  folder.Write("a.dxf", kOriginal);
  chmod((folder / "a.dxf").c_str(), 0444);
  try {
    ConvertIn(folder, "a.dxf");
    FAIL() << "replaced a read-only file";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.error_code(), 5);
    EXPECT_STREQ(error.what(), "File access denied");
  }
  ExpectUntouched(folder, "a.dxf");
  EXPECT_FALSE(folder.Exists(kTemporary));
  EXPECT_EQ(ModeOf(folder / "a.dxf"), 0444u);
}

// A drawing that is mostly holes reads as gigabytes of NUL bytes, which the temporary file
// and the backup would both write out until the disk is full; it is refused before either
// exists. A drawing as large whose every byte is stored is converted.
TEST(Convert, RefusesASparseDrawingBeforeWritingAnything) {
  const std::string text = kOriginal.substr(0, kOriginal.size() - 1);
  struct Case {
    std::string_view name;
    std::uint64_t size;
    bool sparse;
  };
  const Case cases[] = {{"4 GiB of holes behind a drawing", std::uint64_t{4} << 30, true},
                        {"32 MiB, every byte stored", std::uint64_t{32} << 20, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    const std::string path = folder / "plan.dxf";
    if (c.sparse) {
      folder.Write("plan.dxf", text);
      ASSERT_EQ(truncate(path.c_str(), static_cast<off_t>(c.size)), 0);
    } else {
      std::string dense;
      while (dense.size() < c.size) dense += text;
      folder.Write("plan.dxf", dense);
    }
    struct stat before {};
    ASSERT_EQ(stat(path.c_str(), &before), 0);
    try {
      ConvertIn(folder, "plan.dxf");
      EXPECT_FALSE(c.sparse) << "converted a sparse drawing";
    } catch (const ESparseDrawing& error) {
      EXPECT_TRUE(c.sparse);
      EXPECT_EQ(std::string(error.what()).rfind("The file is sparse: it reads as " + std::to_string(c.size) +
                                                    " bytes but takes only ",
                                                0),
                0u)
          << error.what();
    }
    struct stat after {};
    ASSERT_EQ(stat(path.c_str(), &after), 0);
    if (!c.sparse) {
      EXPECT_TRUE(folder.Exists("plan.old"));
      continue;
    }
    EXPECT_EQ(after.st_size, before.st_size);
    EXPECT_EQ(after.st_blocks, before.st_blocks);
    EXPECT_EQ(after.st_ino, before.st_ino);
    EXPECT_EQ(folder.Names(), std::set<std::string>{"plan.dxf"});
  }
}

// Asks the run to stop while a copy of the drawing is under way, after its first block, as
// Ctrl-C does, and notes how each copy ended.
class StopDuringACopy : public FailingFileServices {
 public:
  explicit StopDuringACopy(ConversionRun& run) : run_(run) {}

  OsError CopyContent(FileHandle source, FileHandle copy, const StopCheck& stopped) override {
    int blocks = 0;
    copies.push_back(FailingFileServices::CopyContent(source, copy, [&] {
      if (++blocks == 2) run_.RequestStop();
      return stopped();
    }));
    return copies.back();
  }

  std::vector<OsError> copies;

 private:
  ConversionRun& run_;
};

// A stop waits neither for the backup copy nor for the copy that keeps the original of a
// drawing rewritten in place (a hard-linked one); both end at their next block.
TEST(Convert, AStopEndsTheCopiesOfTheDrawingAtTheirNextBlock) {
  std::string drawing;
  while (drawing.size() < (4u << 20)) drawing += kOriginal.substr(0, kOriginal.size() - 1);
  struct Case {
    std::string_view name;
    bool hard_linked;
  };
  for (const Case& c : {Case{"the backup copy", false}, Case{"the kept copy", true}}) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write("plan.dxf", drawing);
    std::set<std::string> names{"plan.dxf"};
    if (c.hard_linked) {
      ASSERT_EQ(link((folder / "plan.dxf").c_str(), (folder / "twin.dxf").c_str()), 0);
      names.insert("twin.dxf");
    }
    ConversionRun run;
    StopDuringACopy files(run);
    // A backup is copied only where the drawing's own file cannot become it.
    files.Fail("LinkDrawing", win_error::kNotSameDevice);
    ConversionReport report;
    EXPECT_THROW(Convert("plan.dxf", folder.path(), WithBackup(true), {}, &report, files, run), EStopped);
    EXPECT_EQ(files.copies, std::vector<OsError>{win_error::kOperationAborted});
    EXPECT_TRUE(folder.Read("plan.dxf") == drawing);
    EXPECT_EQ(folder.Names(), names);
    EXPECT_TRUE(files.open_files().empty());
  }
}

struct stat StatOf(const std::string& path) {
  struct stat st {};
  EXPECT_EQ(lstat(path.c_str(), &st), 0) << path;
  return st;
}

// The value of the user attribute `name` of `path`, empty when it has none.
std::string AttributeOf(const std::string& path, const char* name) {
  std::string value(256, '\0');
  const ssize_t size = getxattr(path.c_str(), name, value.data(), value.size());
  value.resize(size < 0 ? 0 : static_cast<std::size_t>(size));
  return value;
}

// The drawing's own file becomes its backup: the same inode, so its content, mode, times and
// attributes are the original's without a byte copied, and an earlier backup is replaced and
// reported as it was when backups were copies.
TEST(Convert, TheBackupIsTheDrawingsOwnFileWithItsMetadata) {
  for (const bool earlier_backup : {false, true}) {
    SCOPED_TRACE(earlier_backup ? "over an earlier backup" : "the first backup");
    ScratchFolder folder;
    folder.Write("PLAN.dxf", kOriginal);
    if (earlier_backup) folder.Write("PLAN.old", "an earlier backup");
    const std::string path = folder / "PLAN.dxf";
    ASSERT_EQ(chmod(path.c_str(), 0640), 0);
    const timespec times[2] = {{1000000000, 123456789}, {1200000000, 987654321}};
    ASSERT_EQ(utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
    const bool attributes = setxattr(path.c_str(), "user.project", "bridge", 6, 0) == 0;
    const struct stat before = StatOf(path);
    ConversionReport report;
    Convert("PLAN.dxf", folder.path(), WithBackup(true), {}, &report);
    EXPECT_EQ(report.verdict, Verdict::kConverted);
    EXPECT_EQ(report.backup_replaced, earlier_backup);
    const struct stat backup = StatOf(folder / "PLAN.old");
    EXPECT_EQ(backup.st_ino, before.st_ino);
    EXPECT_EQ(backup.st_nlink, 1u);
    EXPECT_EQ(backup.st_mode & 07777, 0640u);
    EXPECT_EQ(backup.st_mtim.tv_sec, times[1].tv_sec);
    EXPECT_EQ(backup.st_mtim.tv_nsec, times[1].tv_nsec);
    EXPECT_EQ(folder.Read("PLAN.old"), kOriginal);
    if (attributes) {
      EXPECT_EQ(AttributeOf(folder / "PLAN.old", "user.project"), "bridge");
    }
    const struct stat drawing = StatOf(path);
    EXPECT_NE(drawing.st_ino, before.st_ino);
    EXPECT_EQ(drawing.st_nlink, 1u);
    EXPECT_EQ(drawing.st_mode & 07777, 0640u);
    EXPECT_EQ(folder.Read("PLAN.dxf"), kConverted);
    if (attributes) {
      EXPECT_EQ(AttributeOf(path, "user.project"), "bridge");
    }
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"PLAN.dxf", "PLAN.old"}));
  }
}

// Where the system cannot link the drawing (another mount, a user that protected links keep
// to files of their own, a file system without hard links or at its limit of links), the
// backup is a copy with the same bytes, as before; any other failure of the link fails the pass.
TEST(Convert, ABackupThatCannotBeLinkedIsCopiedAndAFailedLinkFailsThePass) {
  struct Case {
    std::string_view name;
    OsError link_error;
    OsError error;  // of the pass, 0 where it converts
  };
  const Case cases[] = {
      {"another mount (EXDEV)", win_error::kNotSameDevice, 0},
      {"links protected or impossible (EPERM)", win_error::kAccessDenied, 0},
      {"too many links (EMLINK)", win_error::kTooManyLinks, 0},
      {"no hard links (ENOTSUP)", win_error::kNotSupported, 0},
      {"a device error (EIO)", 1117, 1117},
      {"a full folder (ENOSPC)", win_error::kDiskFull, win_error::kDiskFull},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write("PLAN.dxf", kOriginal);
    const ino_t inode = StatOf(folder / "PLAN.dxf").st_ino;
    FailingFileServices files;
    files.Fail("LinkDrawing", c.link_error);
    OsError error = 0;
    try {
      Convert("PLAN.dxf", folder.path(), WithBackup(true), {}, nullptr, files);
    } catch (const EInOutError& failure) {
      error = failure.error_code();
      EXPECT_EQ(failure.file(), "PLAN.old.&&&");
    }
    EXPECT_EQ(error, c.error);
    EXPECT_TRUE(files.open_files().empty());
    if (c.error != 0) {
      ExpectUntouched(folder, "PLAN.dxf");
      EXPECT_EQ(StatOf(folder / "PLAN.dxf").st_ino, inode);
      EXPECT_EQ(folder.Names(), std::set<std::string>{"PLAN.dxf"});
      continue;
    }
    EXPECT_EQ(folder.Read("PLAN.dxf"), kConverted);
    EXPECT_EQ(folder.Read("PLAN.old"), kOriginal);
    EXPECT_NE(StatOf(folder / "PLAN.old").st_ino, inode);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"PLAN.dxf", "PLAN.old"}));
  }
}

// A pass killed between linking the drawing as its staged backup and renaming that link leaves
// the drawing a second name. The next pass removes it before it counts the drawing's names, so
// the drawing is renamed over as any other, while a name of the user's still keeps it in place.
TEST(Convert, AStagedBackupLinkLeftByAKilledPassIsNoOtherNameOfTheDrawing) {
  struct Case {
    std::string_view name;
    bool twin;  // the drawing has a hard link of the user's too
  };
  for (const Case& c : {Case{"only the staged link", false}, Case{"and a twin of the user's", true}}) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write("PLAN.dxf", kOriginal);
    ASSERT_EQ(link((folder / "PLAN.dxf").c_str(), (folder / "PLAN.old.&&&").c_str()), 0);
    if (c.twin) {
      ASSERT_EQ(link((folder / "PLAN.dxf").c_str(), (folder / "TWIN.dxf").c_str()), 0);
    }
    const ino_t inode = StatOf(folder / "PLAN.dxf").st_ino;
    ConvertIn(folder, "PLAN.dxf");
    EXPECT_EQ(folder.Read("PLAN.dxf"), kConverted);
    EXPECT_EQ(folder.Read("PLAN.old"), kOriginal);
    // Renamed over, its file is the backup; rewritten in place, the twin sees the conversion.
    EXPECT_EQ(StatOf(folder / "PLAN.dxf").st_ino == inode, c.twin);
    EXPECT_EQ(StatOf(folder / "PLAN.old").st_ino == inode, !c.twin);
    std::set<std::string> names{"PLAN.dxf", "PLAN.old"};
    if (c.twin) {
      EXPECT_EQ(folder.Read("TWIN.dxf"), kConverted);
      names.insert("TWIN.dxf");
    }
    EXPECT_EQ(folder.Names(), names);
  }
}

TEST(Convert, DoesNotReplaceTheFileWhenTheBackupCannotBeWritten) {
  ScratchFolder folder;
  folder.Write("a.dxf", kOriginal);
  folder.Write("a.old", "protected");
  chmod((folder / "a.old").c_str(), 0444);
  EXPECT_THROW(ConvertIn(folder, "a.dxf"), EInOutError);
  EXPECT_EQ(folder.Read("a.dxf"), kOriginal);
  EXPECT_EQ(folder.Read("a.old"), "protected");
  EXPECT_FALSE(folder.Exists(kTemporary));
}

TEST(Convert, KeepsPermissionsAndLinks) {
  ScratchFolder folder;
  folder.Write("plain.dxf", kOriginal);
  chmod((folder / "plain.dxf").c_str(), 0640);
  ConvertIn(folder, "plain.dxf");
  EXPECT_EQ(folder.Read("plain.dxf"), kConverted);
  EXPECT_EQ(ModeOf(folder / "plain.dxf"), 0640u);

  folder.Write("target.dxf", kOriginal);
  ASSERT_EQ(symlink("target.dxf", (folder / "link.dxf").c_str()), 0);
  ConvertIn(folder, "link.dxf", false);
  EXPECT_TRUE(std::filesystem::is_symlink(folder / "link.dxf"));
  EXPECT_EQ(folder.Read("target.dxf"), kConverted);

  folder.Write("first.dxf", kOriginal);
  ASSERT_EQ(link((folder / "first.dxf").c_str(), (folder / "second.dxf").c_str()), 0);
  ConvertIn(folder, "first.dxf", false);
  EXPECT_EQ(folder.Read("second.dxf"), kConverted);
  EXPECT_EQ(std::filesystem::hard_link_count(folder / "first.dxf"), 2u);
  EXPECT_FALSE(folder.Exists(kTemporary));
}

TEST(Convert, NeverWritesThroughATemporaryNameThatIsNotAFile) {
  ScratchFolder folder;
  folder.Write("victim", "keep me");
  folder.Write("a.dxf", kOriginal);
  ASSERT_EQ(symlink("victim", (folder / kTemporary).c_str()), 0);
  EXPECT_THROW(ConvertIn(folder, "a.dxf"), EInOutError);
  EXPECT_EQ(folder.Read("victim"), "keep me");
  ExpectUntouched(folder, "a.dxf");

  ScratchFolder other;
  std::filesystem::create_directory(other / kTemporary);
  other.Write("a.dxf", kOriginal);
  EXPECT_THROW(ConvertIn(other, "a.dxf"), EInOutError);
  ExpectUntouched(other, "a.dxf");
}

TEST(Convert, NeverReadsAFifo) {
  ScratchFolder folder;
  ASSERT_EQ(mkfifo((folder / "pipe.dxf").c_str(), 0644), 0);
  try {
    ConvertIn(folder, "pipe.dxf");
    FAIL() << "read a FIFO";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.error_code(), 5);
  }
}

// Takes a lock as another program would, through a description of its own.
int LockedByAnother(const std::string& path, short type) {
  const int fd = open(path.c_str(), type == F_WRLCK ? O_RDWR : O_RDONLY);
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  EXPECT_EQ(fcntl(fd, F_OFD_SETLK, &lock), 0);
  return fd;
}

TEST(Convert, FailsWithASharingViolationWhileAnotherHoldsAFile) {
  ScratchFolder folder;
  folder.Write("a.dxf", kOriginal);
  folder.Write(kTemporary, "another pass is writing this");
  struct Case {
    std::string locked;
    short type;
  };
  for (const Case& c : {Case{kTemporary, F_RDLCK}, Case{"a.dxf", F_WRLCK}}) {
    SCOPED_TRACE(c.locked);
    const int fd = LockedByAnother(folder / c.locked, c.type);
    try {
      ConvertIn(folder, "a.dxf");
      FAIL() << "converted while another held " << c.locked;
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.error_code(), 32);
      EXPECT_STREQ(error.what(), "I/O error 32");
    }
    close(fd);
    ExpectUntouched(folder, "a.dxf");
    // Another pass's file is left alone, and none of this pass's is made.
    EXPECT_EQ(folder.Read(kTemporary), "another pass is writing this");
  }
}

// A link planted in the output tree, where the output folders are made or the file goes,
// is never followed: nothing is written where it leads.
TEST(ConvertInto, NeverFollowsALinkInTheOutputTree) {
  struct Case {
    std::string_view name, link, path;
    OsError error;
  };
  const Case cases[] = {
      {"a folder on the way", "site", "site/a.dxf", win_error::kAccessDenied},
      {"a deeper folder on the way", "site", "site/floor/a.dxf", win_error::kAccessDenied},
      {"the output file", "a.dxf", "a.dxf", win_error::kFileExists},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ScratchFolder drawings, output, elsewhere;
    drawings.Write("a.dxf", kOriginal);
    const std::string planted = c.path.ends_with(c.link) ? elsewhere / "a.dxf" : elsewhere.path();
    ASSERT_EQ(symlink(planted.c_str(), (output / std::string(c.link)).c_str()), 0);
    ConversionRun run;
    try {
      ConvertInto("a.dxf", drawings.path(), {output.path(), std::string(c.path)}, {}, {}, nullptr,
                  SystemFileServices(), run);
      FAIL() << "followed a planted link";
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.error_code(), c.error);
    }
    EXPECT_TRUE(elsewhere.Names().empty());
    EXPECT_EQ(output.Names(), (std::set<std::string>{std::string(c.link)}));
    EXPECT_EQ(drawings.Read("a.dxf"), kOriginal);
  }
}

}  // namespace
}  // namespace kalvoro
