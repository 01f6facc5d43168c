#include <windows.h>

#include <gtest/gtest.h>

#include <string>

#include "kalvoro/file_services.h"
#include "scratch_folder.h"
#include "win32_path.h"

namespace kalvoro {
namespace {

using testing_support::ScratchFolder;

// A handle that another program would hold, opened straight through Win32.
class OtherProgramsHandle {
 public:
  OtherProgramsHandle(const std::string& path, DWORD access, DWORD sharing) {
    std::wstring wide;
    EXPECT_EQ(WidePath(path, wide), 0);
    handle_ = CreateFileW(wide.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    error_ = handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  }
  ~OtherProgramsHandle() {
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  OtherProgramsHandle(const OtherProgramsHandle&) = delete;
  OtherProgramsHandle& operator=(const OtherProgramsHandle&) = delete;

  DWORD error() const { return error_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD error_ = 0;
};

DWORD AttributesOf(const std::string& path) {
  std::wstring wide;
  EXPECT_EQ(WidePath(path, wide), 0);
  return GetFileAttributesW(wide.c_str());
}

void SetAttributes(const std::string& path, DWORD attributes) {
  std::wstring wide;
  ASSERT_EQ(WidePath(path, wide), 0);
  ASSERT_TRUE(SetFileAttributesW(wide.c_str(), attributes));
}

FILETIME LastWriteTimeOf(const std::string& path) {
  WIN32_FILE_ATTRIBUTE_DATA data{};
  std::wstring wide;
  EXPECT_EQ(WidePath(path, wide), 0);
  EXPECT_TRUE(GetFileAttributesExW(wide.c_str(), GetFileExInfoStandard, &data));
  return data.ftLastWriteTime;
}

TEST(Win32FileServices, HoldsTheTemporaryFileAgainstASecondPass) {
  ScratchFolder folder;
  FileServices& files = SystemFileServices();
  FileHandle first = kNoFile;
  ASSERT_EQ(files.CreateExclusive(folder / "tremol.&&&", first), 0);
  ASSERT_EQ(files.Write(first, "abc", 3), 0);
  FileHandle second = kNoFile;
  EXPECT_EQ(files.CreateExclusive(folder / "tremol.&&&", second), ERROR_SHARING_VIOLATION);
  // Not even a reader sees the half-written file.
  EXPECT_EQ(OtherProgramsHandle(folder / "tremol.&&&", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE).error(),
            static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(files.Close(first), 0);
  EXPECT_EQ(folder.Read("tremol.&&&"), "abc");
}

TEST(Win32FileServices, SharesTheDrawingWithReadersOnly) {
  ScratchFolder folder;
  folder.Write("a.dxf", "drawing");
  FileServices& files = SystemFileServices();
  FileHandle input = kNoFile;
  ASSERT_EQ(files.OpenShared(folder / "a.dxf", input), 0);
  struct Case {
    const char* name;
    DWORD access;
    DWORD error;
  };
  for (const Case& c : {Case{"reader", GENERIC_READ, 0}, Case{"writer", GENERIC_WRITE, ERROR_SHARING_VIOLATION},
                        Case{"deleter", DELETE, ERROR_SHARING_VIOLATION}}) {
    SCOPED_TRACE(c.name);
    const DWORD all = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    EXPECT_EQ(OtherProgramsHandle(folder / "a.dxf", c.access, all).error(), c.error);
  }
  char buffer[16];
  std::size_t count = 0;
  ASSERT_EQ(files.Read(input, buffer, sizeof buffer, count), 0);
  EXPECT_EQ(std::string(buffer, count), "drawing");
  EXPECT_EQ(files.Close(input), 0);
}

TEST(Win32FileServices, CannotOpenADrawingThatAnotherProgramWrites) {
  ScratchFolder folder;
  folder.Write("a.dxf", "drawing");
  const OtherProgramsHandle writer(folder / "a.dxf", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_EQ(writer.error(), 0u);
  FileHandle input = kNoFile;
  EXPECT_EQ(SystemFileServices().OpenShared(folder / "a.dxf", input), ERROR_SHARING_VIOLATION);
}

TEST(Win32FileServices, PassesWindowsErrorNumbersOnAsTheyAre) {
  ScratchFolder folder;
  std::filesystem::create_directory(testing_support::PathFromUtf8(folder / "folder.dxf"));
  struct Case {
    std::string path;
    OsError error;
  };
  const Case cases[] = {
      {folder / "missing.dxf", ERROR_FILE_NOT_FOUND},
      {folder / "no such folder/a.dxf", ERROR_PATH_NOT_FOUND},
      {folder / "folder.dxf", ERROR_ACCESS_DENIED},
      {folder / "bad \xC3 name.dxf", ERROR_NO_UNICODE_TRANSLATION},
      {"", ERROR_INVALID_NAME},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FileHandle file = kNoFile;
    EXPECT_EQ(SystemFileServices().OpenShared(c.path, file), c.error);
  }
}

TEST(Win32FileServices, RefusesADeviceInPlaceOfAFile) {
  ScratchFolder folder;
  FileServices& files = SystemFileServices();
  FileHandle file = kNoFile;
  EXPECT_EQ(files.CreateExclusive(folder / "NUL", file), ERROR_ACCESS_DENIED);
  EXPECT_EQ(files.OpenShared(folder / "NUL", file), ERROR_ACCESS_DENIED);
}

TEST(Win32FileServices, TellsReadOnlyFilesByTheirAttribute) {
  ScratchFolder folder;
  folder.Write("file", "x");
  for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_NORMAL}, DWORD{FILE_ATTRIBUTE_READONLY},
                                 DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
                                 DWORD{FILE_ATTRIBUTE_ARCHIVE}}) {
    SCOPED_TRACE(attributes);
    SetAttributes(folder / "file", attributes);
    FileAttributes seen;
    ASSERT_EQ(SystemFileServices().Attributes(folder / "file", seen), 0);
    EXPECT_EQ(seen.read_only, (attributes & FILE_ATTRIBUTE_READONLY) != 0);
  }
  SetAttributes(folder / "file", FILE_ATTRIBUTE_NORMAL);
}

TEST(Win32FileServices, CopyReplacesTheTargetWholeAndKeepsTimeAndAttributes) {
  ScratchFolder folder;
  folder.Write("source", "new content");
  folder.Write("target", "old");
  // A time stamp far from now, so that a copy given the current time cannot pass.
  std::wstring wide;
  ASSERT_EQ(WidePath(folder / "source", wide), 0);
  HANDLE source = CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(source, INVALID_HANDLE_VALUE);
  const FILETIME long_ago{0xB1F48000, 0x01B7F20F};  // 1 June 1993
  ASSERT_TRUE(SetFileTime(source, nullptr, nullptr, &long_ago));
  CloseHandle(source);
  SetAttributes(folder / "source", FILE_ATTRIBUTE_HIDDEN);

  ASSERT_EQ(SystemFileServices().Copy(folder / "source", folder / "target"), 0);
  EXPECT_EQ(folder.Read("target"), "new content");
  const FILETIME copied = LastWriteTimeOf(folder / "target");
  EXPECT_EQ(CompareFileTime(&copied, &long_ago), 0);
  EXPECT_NE(AttributesOf(folder / "target") & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"source", "target"}));
}

TEST(Win32FileServices, CopyLeavesAReadOnlyTargetAlone) {
  ScratchFolder folder;
  folder.Write("source", "new content");
  folder.Write("target", "protected");
  SetAttributes(folder / "target", FILE_ATTRIBUTE_READONLY);
  EXPECT_EQ(SystemFileServices().Copy(folder / "source", folder / "target"), ERROR_ACCESS_DENIED);
  SetAttributes(folder / "target", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(folder.Read("target"), "protected");
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"source", "target"}));
}

TEST(Win32FileServices, ReplaceTakesTheNewContentAndKeepsTheTargetsAttributes) {
  ScratchFolder folder;
  folder.Write("target", "old content, longer than the new");
  folder.Write("replacement", "new");
  SetAttributes(folder / "target", FILE_ATTRIBUTE_HIDDEN);
  ASSERT_EQ(SystemFileServices().Replace(folder / "replacement", folder / "target"), 0);
  EXPECT_EQ(folder.Read("target"), "new");
  EXPECT_NE(AttributesOf(folder / "target") & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"target"}));
}

TEST(Win32FileServices, ReplaceFailsWhileAnotherProgramHoldsTheTarget) {
  ScratchFolder folder;
  folder.Write("target", "old");
  folder.Write("replacement", "new");
  {
    const OtherProgramsHandle reader(folder / "target", GENERIC_READ, FILE_SHARE_READ);
    ASSERT_EQ(reader.error(), 0u);
    EXPECT_NE(SystemFileServices().Replace(folder / "replacement", folder / "target"), 0);
  }
  EXPECT_EQ(folder.Read("target"), "old");
}

TEST(Win32FileServices, WorksWithCzechNamesAndPathsLongerThanMaxPath) {
  ScratchFolder folder;
  const std::string long_folder = "dlouh\xC3\xA1 slo\xC5\xBEka " + std::string(120, 'x');
  std::filesystem::create_directories(testing_support::PathFromUtf8(folder / (long_folder + "/" + long_folder)));
  struct Case {
    std::string path;
  };
  const Case cases[] = {
      {folder / "v\xC3\xBDkres \xC4\x8D\xC3\xADslo 1.dxf"},
      {folder / (long_folder + "/" + long_folder + "/p\xC5\x99\xC3\xADloha.dxf")},
  };
  FileServices& files = SystemFileServices();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.path);
    FileHandle file = kNoFile;
    ASSERT_EQ(files.CreateExclusive(c.path, file), 0);
    ASSERT_EQ(files.Write(file, "abc", 3), 0);
    ASSERT_EQ(files.Close(file), 0);
    EXPECT_TRUE(files.ExistsAsFile(c.path));
    ASSERT_EQ(files.Copy(c.path, c.path + ".copy"), 0);
    ASSERT_EQ(files.Replace(c.path + ".copy", c.path), 0);
    ASSERT_EQ(files.OpenShared(c.path, file), 0);
    std::uint64_t size = 0;
    EXPECT_EQ(files.Size(file, size), 0);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(files.Close(file), 0);
    // The name on the disk is the one given, not its bytes read in another code page.
    EXPECT_TRUE(std::filesystem::exists(testing_support::PathFromUtf8(c.path)));
    EXPECT_EQ(files.Delete(c.path), 0);
    EXPECT_FALSE(files.ExistsAsFile(c.path));
  }
}

}  // namespace
}  // namespace kalvoro
