// What a pass does with POSIX permissions, links, FIFOs and locks of other programs.
#include <fcntl.h>
#include <sys/stat.h>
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
    ConversionReport report;
    EXPECT_THROW(Convert("plan.dxf", folder.path(), WithBackup(true), {}, &report, files, run), EStopped);
    EXPECT_EQ(files.copies, std::vector<OsError>{win_error::kOperationAborted});
    EXPECT_TRUE(folder.Read("plan.dxf") == drawing);
    EXPECT_EQ(folder.Names(), names);
    EXPECT_TRUE(files.open_files().empty());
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
