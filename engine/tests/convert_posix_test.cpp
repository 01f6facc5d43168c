// What a pass does with POSIX permissions, links, FIFOs and locks of other programs.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "convert_fixture.h"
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

}  // namespace
}  // namespace kalvoro
