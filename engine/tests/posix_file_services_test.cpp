#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <string>
#include <string_view>

#include "kalvoro/error.h"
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

// Opens `name` in the scratch folder as the pass opens a drawing.
class OpenedDrawing {
 public:
  OpenedDrawing(const ScratchFolder& folder, const std::string& name) {
    EXPECT_EQ(files_.OpenFolder(folder.path(), folder_), 0);
    error_ = files_.OpenDrawing(folder_, name, file_, info_);
  }
  ~OpenedDrawing() {
    if (file_ != kNoFile) files_.Close(file_);
    files_.CloseFolder(folder_);
  }
  OsError error() const { return error_; }
  const DrawingInfo& info() const { return info_; }
  FileHandle file() const { return file_; }
  FolderHandle folder() const { return folder_; }

 private:
  FileServices& files_ = SystemFileServices();
  FolderHandle folder_ = kNoFolder;
  FileHandle file_ = kNoFile;
  DrawingInfo info_;
  OsError error_ = 0;
};

TEST(SystemFileServices, TellsReadOnlyDrawingsByTheOwnersWriteBit) {
  ScratchFolder folder;
  folder.Write("file", "x");
  for (const mode_t mode : {0644u, 0444u, 0200u, 0077u}) {
    chmod((folder / "file").c_str(), mode);
    const OpenedDrawing drawing(folder, "file");
    ASSERT_EQ(drawing.error(), 0);
    EXPECT_EQ(drawing.info().read_only, (mode & S_IWUSR) == 0) << std::oct << mode;
  }
}

// The folder paths that the system used to look up, now followed by the services themselves:
// the same folder or the same error.
TEST(SystemFileServices, OpenFolderFindsWhatTheSystemsOwnLookupFinds) {
  struct Case {
    std::string_view path;  // below the scratch folder
    OsError error;
    std::string_view found;  // the folder it must open
  };
  const Case cases[] = {
      {"a/b", 0, "a/b"},
      {"a/b/", 0, "a/b"},
      {"a//./b", 0, "a/b"},
      {"a/b/../b", 0, "a/b"},
      {"to-a/b", 0, "a/b"},  // the converting user's own link
      {"to-b", 0, "a/b"},
      {"to-to-b/..", 0, "a"},  // ".." of a link's target, as the system takes it
      {"loop/b", 1921, ""},
      {"a/file/b", 3, ""},
      {"a/missing/b", 2, ""},
      {"dangling/b", 2, ""},
  };
  ScratchFolder folder;
  ASSERT_EQ(mkdir((folder / "a").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((folder / "a/b").c_str(), 0755), 0);
  folder.Write("a/file", "x");
  ASSERT_EQ(symlink("a", (folder / "to-a").c_str()), 0);
  ASSERT_EQ(symlink((folder / "a/b").c_str(), (folder / "to-b").c_str()), 0);
  ASSERT_EQ(symlink("to-b", (folder / "to-to-b").c_str()), 0);
  ASSERT_EQ(symlink("loop", (folder / "loop").c_str()), 0);
  ASSERT_EQ(symlink("nowhere", (folder / "dangling").c_str()), 0);
  FileServices& files = SystemFileServices();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FolderHandle opened = kNoFolder;
    ASSERT_EQ(files.OpenFolder(folder / std::string(c.path), opened), c.error);
    if (c.error != 0) continue;
    struct stat expected {};
    ASSERT_EQ(stat((folder / std::string(c.found)).c_str(), &expected), 0);
    FileIdentity identity;
    EXPECT_EQ(files.Identify(opened, identity), 0);
    EXPECT_EQ(identity, (FileIdentity{expected.st_dev, expected.st_ino}));
    EXPECT_EQ(files.CloseFolder(opened), 0);
  }
  FolderHandle none = kNoFolder;
  EXPECT_EQ(files.OpenFolder("", none), 2);
}

TEST(SystemFileServices, CreateNewHoldsTheFileAgainstASecondPassAndKeepsItPrivate) {
  ScratchFolder folder;
  FileServices& files = SystemFileServices();
  FolderHandle opened = kNoFolder;
  ASSERT_EQ(files.OpenFolder(folder.path(), opened), 0);
  FileHandle first = kNoFile;
  ASSERT_EQ(files.CreateNew(opened, "tremol.&&&", first), 0);
  ASSERT_EQ(files.Write(first, "abc", 3), 0);
  struct stat st {};
  ASSERT_EQ(stat((folder / "tremol.&&&").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0600u);
  FileHandle second = kNoFile;
  EXPECT_EQ(files.CreateNew(opened, "tremol.&&&", second), 32);
  EXPECT_EQ(files.Close(first), 0);
  EXPECT_EQ(folder.Read("tremol.&&&"), "abc");
  // Once no pass holds it, the stale file is replaced by a new, empty one.
  ASSERT_EQ(files.CreateNew(opened, "tremol.&&&", second), 0);
  EXPECT_EQ(folder.Read("tremol.&&&"), "");
  EXPECT_EQ(files.Close(second), 0);
  EXPECT_EQ(files.CloseFolder(opened), 0);
}

// A stop reaches a copy between two of its blocks, so that a backup of gigabytes does not
// hold the run until it is complete.
TEST(SystemFileServices, ACopyEndsAtTheNextBlockOnceStopped) {
  constexpr std::size_t kSize = 8 << 20;
  ScratchFolder folder;
  folder.Write("big.dxf", std::string(kSize, 'x'));
  const OpenedDrawing drawing(folder, "big.dxf");
  ASSERT_EQ(drawing.error(), 0);
  FileServices& files = SystemFileServices();
  FileHandle copy = kNoFile;
  ASSERT_EQ(files.CreateNew(drawing.folder(), "big.old.&&&", copy), 0);
  int asked = 0;
  EXPECT_EQ(files.CopyContent(drawing.file(), copy, [&] { return ++asked > 2; }), win_error::kOperationAborted);
  std::uint64_t copied = 0;
  ASSERT_EQ(files.Size(copy, copied), 0);
  EXPECT_GT(copied, 0u);
  EXPECT_LT(copied, kSize);
  EXPECT_EQ(asked, 3);
  EXPECT_EQ(files.Delete(drawing.folder(), "big.old.&&&", copy), 0);
  EXPECT_EQ(files.Close(copy), 0);
}

}  // namespace
}  // namespace kalvoro
