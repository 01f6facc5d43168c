#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cerrno>

#include "kalvoro/file_services.h"
#include "posix_error.h"
#include "scratch_folder.h"

namespace kalvoro {
namespace {

using testing_support::ScratchFolder;

TEST(WindowsErrorFromErrno, KeysEveryErrnoByAWindowsNumberOfTheSameMeaning) {
  struct Case {
    int errno_value;
    OsError expected;
  };
  const Case cases[] = {
      {ENOENT, 2},  {ENOTDIR, 3},   {EMFILE, 4},   {ENFILE, 4},     {EACCES, 5},   {EPERM, 5},
      {EROFS, 19},  {EAGAIN, 32},   {ENOSPC, 112}, {EDQUOT, 112},   {EIO, 1117},   {ELOOP, 1921},
      {EBADF, 6},   {EEXIST, 80},   {EINVAL, 87},  {ENAMETOOLONG, 206}, {EFBIG, 223},
  };
  for (const Case& c : cases) EXPECT_EQ(WindowsErrorFromErrno(c.errno_value), c.expected) << c.errno_value;
}

TEST(WindowsErrorFromErrno, NeverPassesARawErrnoThatCouldReadAsAnotherError) {
  // errno 5 is EIO, errno 2 ENOENT...: each must come out as its own meaning, never as
  // the Windows error of the same number.
  const OsError table_entries[] = {2, 3, 4, 5, 100, 101, 106};
  for (int value = 1; value < 134; ++value) {
    const OsError mapped = WindowsErrorFromErrno(value);
    if (value == ENOENT || value == ENOTDIR || value == EMFILE || value == ENFILE || value == EACCES ||
        value == EPERM || value == EISDIR) {
      continue;
    }
    for (const OsError entry : table_entries) EXPECT_NE(mapped, entry) << "errno " << value;
  }
}

TEST(SystemFileServices, CopyReplacesTheTargetWholeAndKeepsTheMode) {
  ScratchFolder folder;
  folder.Write("source", "new content");
  chmod((folder / "source").c_str(), 0751);
  folder.Write("target", "old");
  FileServices& files = SystemFileServices();
  ASSERT_EQ(files.Copy(folder / "source", folder / "target"), 0);
  EXPECT_EQ(folder.Read("target"), "new content");
  struct stat st {};
  ASSERT_EQ(stat((folder / "target").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0751u);
  // Nothing of the staging copy is left over.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder.path()), {}), 2);
}

TEST(SystemFileServices, TellsReadOnlyFilesByTheOwnersWriteBit) {
  ScratchFolder folder;
  folder.Write("file", "x");
  FileServices& files = SystemFileServices();
  for (const mode_t mode : {0644u, 0444u, 0200u, 0077u}) {
    chmod((folder / "file").c_str(), mode);
    FileAttributes attributes;
    ASSERT_EQ(files.Attributes(folder / "file", attributes), 0);
    EXPECT_EQ(attributes.read_only, (mode & S_IWUSR) == 0) << std::oct << mode;
  }
}

TEST(SystemFileServices, HoldsTheTemporaryFileAgainstASecondPass) {
  ScratchFolder folder;
  FileServices& files = SystemFileServices();
  FileHandle first = kNoFile;
  ASSERT_EQ(files.CreateExclusive(folder / "tremol.&&&", first), 0);
  ASSERT_EQ(files.Write(first, "abc", 3), 0);
  FileHandle second = kNoFile;
  EXPECT_EQ(files.CreateExclusive(folder / "tremol.&&&", second), 32);
  EXPECT_EQ(files.Close(first), 0);
  EXPECT_EQ(folder.Read("tremol.&&&"), "abc");
}

}  // namespace
}  // namespace kalvoro
