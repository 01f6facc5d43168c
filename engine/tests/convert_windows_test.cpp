// What a pass does with the share modes, attributes and names of Windows.
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "convert_fixture.h"
#include "kalvoro/convert.h"
#include "kalvoro/error.h"
#include "kalvoro/file_services.h"
#include "win32_path.h"

namespace kalvoro {
namespace {

using namespace testing_support;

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

// Opens `path` as another program would, with the given access and sharing.
HANDLE OpenAsAnother(const std::string& path, DWORD access, DWORD sharing) {
  std::wstring wide;
  EXPECT_EQ(WidePath(path, wide), 0);
  return CreateFileW(wide.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(ConvertOnWindows, FailsWithIOError32WhileAnotherHoldsAFile) {
  struct Case {
    std::string held;
    DWORD access;
    DWORD sharing;
  };
  const std::string other_pass = "another pass is writing this";
  const Case cases[] = {
      {kTemporary, GENERIC_WRITE, 0},                                // a second pass in the folder
      {"a.dxf", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE},  // a program writing the drawing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.held);
    ScratchFolder folder;
    folder.Write("a.dxf", kOriginal);
    folder.Write(kTemporary, other_pass);
    const HANDLE held = OpenAsAnother(folder / c.held, c.access, c.sharing);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    try {
      ConvertIn(folder, "a.dxf");
      ADD_FAILURE() << "converted while another held " << c.held;
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.error_code(), ERROR_SHARING_VIOLATION);
      EXPECT_STREQ(error.what(), "I/O error 32");
    }
    CloseHandle(held);
    ExpectUntouched(folder, "a.dxf");
    // Another pass's file is left alone, and none of this pass's is made.
    EXPECT_EQ(folder.Read(kTemporary), other_pass);
  }
}

// A program that reads the drawing without sharing its deletion stops the rename over it;
// the pass finds it before it renames anything, and its working files go with it.
TEST(ConvertOnWindows, FailsWithIOError32NamingTheDrawingWhileAReaderStopsItsReplacement) {
  for (const bool backup : {true, false}) {
    SCOPED_TRACE(backup);
    ScratchFolder folder;
    folder.Write("a.dxf", kOriginal);
    const HANDLE reader = OpenAsAnother(folder / "a.dxf", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
    ASSERT_NE(reader, INVALID_HANDLE_VALUE);
    try {
      ConvertIn(folder, "a.dxf", backup);
      ADD_FAILURE() << "converted while a reader stopped the rename";
    } catch (const EInOutError& error) {
      EXPECT_EQ(error.error_code(), ERROR_SHARING_VIOLATION);
      EXPECT_EQ(error.file(), "");
    }
    CloseHandle(reader);
    EXPECT_EQ(folder.Read("a.dxf"), kOriginal);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"a.dxf"}));
  }
}

// A virus scanner or a sync client holds a file it has just seen for a moment.
TEST(ConvertOnWindows, WaitsOutAProgramThatHoldsTheDrawingForAMoment) {
  ScratchFolder folder;
  folder.Write("a.dxf", kOriginal);
  const HANDLE holder = OpenAsAnother(folder / "a.dxf", GENERIC_READ | GENERIC_WRITE, 0);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  std::jthread release([holder] {
    Sleep(100);
    CloseHandle(holder);
  });
  ConversionReport report;
  Convert("a.dxf", folder.path(), WithBackup(true), {}, &report);
  release.join();
  EXPECT_EQ(folder.Read("a.dxf"), kConverted);
  EXPECT_EQ(folder.Read("a.old"), kOriginal);
  EXPECT_GT(report.retries, 0u);
}

// Every name of a hard-linked drawing must see its conversion, so its own file is rewritten
// through a handle opened anew for writing.
TEST(ConvertOnWindows, RewritesAHardLinkedDrawingInPlace) {
  ScratchFolder folder;
  folder.Write("a.dxf", kOriginal);
  std::filesystem::create_hard_link(PathFromUtf8(folder / "a.dxf"), PathFromUtf8(folder / "link.dxf"));
  ConvertIn(folder, "a.dxf");
  EXPECT_EQ(folder.Read("a.dxf"), kConverted);
  EXPECT_EQ(folder.Read("link.dxf"), kConverted);
  EXPECT_EQ(folder.Read("a.old"), kOriginal);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"a.dxf", "a.old", "link.dxf"}));
}

TEST(ConvertOnWindows, RefusesToReplaceAReadOnlyDrawing) {
  ScratchFolder folder;
  folder.Write("a.dxf", kOriginal);
  SetAttributes(folder / "a.dxf", FILE_ATTRIBUTE_READONLY);
  try {
    ConvertIn(folder, "a.dxf");
    ADD_FAILURE() << "replaced a read-only drawing";
  } catch (const EInOutError& error) {
    EXPECT_EQ(error.error_code(), ERROR_ACCESS_DENIED);
    EXPECT_STREQ(error.what(), "File access denied");
  }
  EXPECT_NE(AttributesOf(folder / "a.dxf") & FILE_ATTRIBUTE_READONLY, 0u);
  SetAttributes(folder / "a.dxf", FILE_ATTRIBUTE_NORMAL);
  ExpectUntouched(folder, "a.dxf");
  EXPECT_FALSE(folder.Exists(kTemporary));
}

TEST(ConvertOnWindows, DoesNotReplaceTheDrawingWhenTheBackupIsReadOnly) {
  ScratchFolder folder;
  folder.Write("a.dxf", kOriginal);
  folder.Write("a.old", "protected");
  SetAttributes(folder / "a.old", FILE_ATTRIBUTE_READONLY);
  EXPECT_THROW(ConvertIn(folder, "a.dxf"), EInOutError);
  SetAttributes(folder / "a.old", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(folder.Read("a.dxf"), kOriginal);
  EXPECT_EQ(folder.Read("a.old"), "protected");
  EXPECT_FALSE(folder.Exists(kTemporary));
}

TEST(ConvertOnWindows, KeepsTheAttributesOfTheDrawing) {
  ScratchFolder folder;
  folder.Write("a.dxf", kOriginal);
  SetAttributes(folder / "a.dxf", FILE_ATTRIBUTE_HIDDEN);
  ConvertIn(folder, "a.dxf", true);
  EXPECT_EQ(folder.Read("a.dxf"), kConverted);
  EXPECT_NE(AttributesOf(folder / "a.dxf") & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_NE(AttributesOf(folder / "a.old") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

TEST(ConvertOnWindows, TakesBackslashesAndCzechNames) {
  struct Case {
    std::string name, backup;
  };
  for (const Case& c : {Case{"v\xC3\xBDkres.dxf", "v\xC3\xBDkres.old"},
                        Case{"\xC5\xA1rouby \xC4\x8D. 5.DXF", "\xC5\xA1rouby \xC4\x8D. 5.old"}}) {
    SCOPED_TRACE(c.name);
    ScratchFolder folder;
    folder.Write(c.name, kOriginal);
    std::string directory = folder.path();
    for (char& ch : directory) {
      if (ch == '/') ch = '\\';
    }
    Convert(c.name, directory + "\\", WithBackup(true), {});
    EXPECT_EQ(folder.Read(c.name), kConverted);
    EXPECT_EQ(folder.Read(c.backup), kOriginal);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{c.name, c.backup}));
  }
}

}  // namespace
}  // namespace kalvoro
