/*
 * Runs the file services of the system against real files in a scratch folder, with handles opened
 * straight through Win32 playing the other programs. A test opens the folder first and passes its
 * handle along with plain names; a file then goes through create or open, write or copy, rename or
 * delete, and close. Most of what is checked is sharing: who may open a file while a pass holds
 * it, and which Windows error number comes back when someone else is in the way.
 */
#include <windows.h>

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>

#include "kalvoro/error.h"
#include "kalvoro/file_services.h"
#include "scratch_folder.h"
#include "win32_path.h"

namespace kalvoro {
namespace {

using testing_support::ScratchFolder;

// With everything shared on this side, a refused open can only come from the sharing mode or
// access of the handle that is already there.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// A handle that another program would hold, opened straight through Win32.
class OtherProgramsHandle {
 public:
  OtherProgramsHandle(const std::string& path, DWORD access, DWORD sharing) {
    std::wstring wide;
    EXPECT_EQ(WidePath(path, wide), 0);
    handle_ = CreateFileW(wide.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // The error is read at once, before another Win32 call can overwrite it. A successful open
    // counts as 0, so one comparison serves both outcomes in the tables.
    error_ = handle_ == INVALID_HANDLE_VALUE ? GetLastError() : 0;
  }
  ~OtherProgramsHandle() {
    // Several tests expect the open to fail, and then there is no handle to close.
    if (handle_ != INVALID_HANDLE_VALUE) CloseHandle(handle_);
  }
  OtherProgramsHandle(const OtherProgramsHandle&) = delete;
  OtherProgramsHandle& operator=(const OtherProgramsHandle&) = delete;

  DWORD error() const { return error_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
  DWORD error_ = 0;
};

// The scratch folder opened through the file services, as a pass opens its folder.
class HeldFolder {
 public:
  explicit HeldFolder(const std::string& path) { EXPECT_EQ(files().OpenFolder(path, handle_), 0); }
  // The tests declare this object after their ScratchFolder, so it is destroyed first and the
  // folder handle is closed before the scratch folder's own destructor runs.
  ~HeldFolder() { files().CloseFolder(handle_); }
  HeldFolder(const HeldFolder&) = delete;
  HeldFolder& operator=(const HeldFolder&) = delete;

  static FileServices& files() { return SystemFileServices(); }
  FolderHandle handle() const { return handle_; }

 private:
  FolderHandle handle_ = kNoFolder;
};

DWORD AttributesOf(const std::string& path) {
  std::wstring wide;
  EXPECT_EQ(WidePath(path, wide), 0);
  return GetFileAttributesW(wide.c_str());
}

void SetAttributes(const std::string& path, DWORD attributes) {
  std::wstring wide;
  // A fatal assertion needs a function that returns void, and it leaves only this helper: the
  // calling test goes on. The helpers that return a value use EXPECT for that reason.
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

void MoveName(const std::string& from, const std::string& to) {
  std::wstring wide_from;
  std::wstring wide_to;
  ASSERT_EQ(WidePath(from, wide_from), 0);
  ASSERT_EQ(WidePath(to, wide_to), 0);
  // With no flags the move fails when the target exists, so a test cannot overwrite a file by
  // mistake.
  ASSERT_TRUE(MoveFileExW(wide_from.c_str(), wide_to.c_str(), 0));
}

TEST(Win32FileServices, HoldsANewFileAgainstASecondPassAndTakesOverAStaleOne) {
  ScratchFolder folder;
  const HeldFolder held(folder.path());
  FileServices& files = HeldFolder::files();
  FileHandle first = kNoFile;
  ASSERT_EQ(files.CreateNew(held.handle(), "tremol.&&&", first), 0);
  ASSERT_EQ(files.Write(first, "abc", 3), 0);
  FileHandle second = kNoFile;
  // The first handle is still open here, and that alone makes the name taken. Once it is closed,
  // the same call succeeds below.
  EXPECT_EQ(files.CreateNew(held.handle(), "tremol.&&&", second), ERROR_SHARING_VIOLATION);
  // Not even a reader sees the half-written file.
  EXPECT_EQ(OtherProgramsHandle(folder / "tremol.&&&", GENERIC_READ, kShareAll).error(),
            static_cast<DWORD>(ERROR_SHARING_VIOLATION));
  EXPECT_EQ(files.Close(first), 0);
  EXPECT_EQ(folder.Read("tremol.&&&"), "abc");
  // Left behind by a pass that ended, the file is made new.
  ASSERT_EQ(files.CreateNew(held.handle(), "tremol.&&&", second), 0);
  EXPECT_EQ(files.Close(second), 0);
  EXPECT_EQ(folder.Read("tremol.&&&"), "");
}

TEST(Win32FileServices, LeavesAStaleNameThatIsNoPlainFileAlone) {
  ScratchFolder folder;
  std::filesystem::create_directory(testing_support::PathFromUtf8(folder / "tremol.&&&"));
  folder.Write("PLAN.old.&&&", "twin");
  // Both names lead to the same content, so emptying the stale name would empty "twin" as well.
  // That is why a file with a second link must be refused, not made new.
  std::filesystem::create_hard_link(testing_support::PathFromUtf8(folder / "PLAN.old.&&&"),
                                    testing_support::PathFromUtf8(folder / "twin"));
  const HeldFolder held(folder.path());
  // A folder, a file with two links and the name of a device: none may be taken over, and all
  // three give the same error.
  for (const char* name : {"tremol.&&&", "PLAN.old.&&&", "NUL"}) {
    SCOPED_TRACE(name);
    FileHandle file = kNoFile;
    EXPECT_EQ(HeldFolder::files().CreateNew(held.handle(), name, file), ERROR_ACCESS_DENIED);
  }
  EXPECT_EQ(folder.Read("twin"), "twin");
  EXPECT_TRUE(std::filesystem::is_directory(testing_support::PathFromUtf8(folder / "tremol.&&&")));
}

TEST(Win32FileServices, SharesTheDrawingWithReadersOnly) {
  ScratchFolder folder;
  folder.Write("a.dxf", "drawing");
  const HeldFolder held(folder.path());
  FileServices& files = HeldFolder::files();
  FileHandle input = kNoFile;
  DrawingInfo info;
  ASSERT_EQ(files.OpenDrawing(held.handle(), "a.dxf", input, info), 0);
  struct Case {
    const char* name;
    DWORD access;
    DWORD sharing;
    DWORD error;
  };
  // FILE_APPEND_DATA counts as write access when Windows compares sharing modes, so an appender is
  // stopped like any writer. The reader that shares with readers only gets in just because the
  // held drawing has neither write nor delete access open; with either, that reader would meet a
  // sharing violation.
  const Case cases[] = {
      {"reader", GENERIC_READ, kShareAll, 0},
      // Most programs that only read share the file with other readers and nobody else.
      {"reader sharing with readers only", GENERIC_READ, FILE_SHARE_READ, 0},
      {"writer", GENERIC_WRITE, kShareAll, ERROR_SHARING_VIOLATION},
      {"appender", FILE_APPEND_DATA, kShareAll, ERROR_SHARING_VIOLATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The temporary object lives to the end of the statement, so each handle is closed before the
    // next case opens its own.
    EXPECT_EQ(OtherProgramsHandle(folder / "a.dxf", c.access, c.sharing).error(), c.error);
  }
  char buffer[16];
  std::size_t count = 0;
  ASSERT_EQ(files.Read(input, buffer, sizeof buffer, count), 0);
  // The read fills 7 of the 16 bytes and adds no terminating zero, so the string is built from the
  // count.
  EXPECT_EQ(std::string(buffer, count), "drawing");
  EXPECT_EQ(files.CheckUnchanged(held.handle(), "a.dxf", input), 0);
  EXPECT_EQ(files.Close(input), 0);
}

// Closes `handle` after `milliseconds` on a thread of its own, as a virus scanner lets go of
// a file it has looked at.
std::jthread ReleaseLater(HANDLE handle, DWORD milliseconds) {
  // The thread takes over the handle, and the caller must not close it. The returned jthread joins
  // when it is destroyed, so the handle is closed before the test is over even if an assertion
  // ends it early.
  return std::jthread([handle, milliseconds] {
    Sleep(milliseconds);
    CloseHandle(handle);
  });
}

HANDLE OpenAsAnother(const std::string& path, DWORD access, DWORD sharing) {
  std::wstring wide;
  EXPECT_EQ(WidePath(path, wide), 0);
  // Returned bare and not as an OtherProgramsHandle, since ReleaseLater closes it and a second
  // owner would close it twice.
  return CreateFileW(wide.c_str(), access, sharing, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
}

TEST(Win32FileServices, WaitsOutAReaderThatStopsARenameOverTheDrawingForAMoment) {
  ScratchFolder folder;
  folder.Write("a.dxf", "drawing");
  const HeldFolder held(folder.path());
  FileServices& files = HeldFolder::files();
  FileHandle drawing = kNoFile;
  DrawingInfo info;
  ASSERT_EQ(files.OpenDrawing(held.handle(), "a.dxf", drawing, info), 0);
  FileHandle replacement = kNoFile;
  ASSERT_EQ(files.CreateNew(held.handle(), "tremol.&&&", replacement), 0);
  ASSERT_EQ(files.Write(replacement, "new", 3), 0);
  // This reader does not share deletion, which a rename over its file needs, so the rename is
  // blocked until the handle is closed.
  const HANDLE reader = OpenAsAnother(folder / "a.dxf", GENERIC_READ, FILE_SHARE_READ);
  ASSERT_NE(reader, INVALID_HANDLE_VALUE);
  std::jthread release = ReleaseLater(reader, 100);
  EXPECT_EQ(files.CheckRenameOver(held.handle(), "a.dxf", drawing), 0);
  // The reader is surely gone after this, so the rename below cannot meet it. A retry count above
  // zero shows that the check did run into the reader and waited.
  release.join();
  EXPECT_GT(files.Retries(held.handle()), 0u);
  ASSERT_EQ(files.Rename(held.handle(), "tremol.&&&", replacement, "a.dxf", true), 0);
  EXPECT_EQ(files.Close(replacement), 0);
  EXPECT_EQ(files.Close(drawing), 0);
  EXPECT_EQ(folder.Read("a.dxf"), "new");
}

TEST(Win32FileServices, ARenameOverTheDrawingThatAReaderKeepsStoppingIsASharingConflict) {
  ScratchFolder folder;
  folder.Write("a.dxf", "drawing");
  const HeldFolder held(folder.path());
  FileServices& files = HeldFolder::files();
  FileHandle drawing = kNoFile;
  DrawingInfo info;
  ASSERT_EQ(files.OpenDrawing(held.handle(), "a.dxf", drawing, info), 0);
  // Sharing writes does not help: without FILE_SHARE_DELETE the rename stays blocked, here for the
  // whole test.
  const OtherProgramsHandle reader(folder / "a.dxf", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_EQ(reader.error(), 0u);
  EXPECT_EQ(files.CheckRenameOver(held.handle(), "a.dxf", drawing), ERROR_SHARING_VIOLATION);
  // The wait has a limit: after ten retries the check gives up and passes on the sharing
  // violation. The count is kept for the held folder, so a new HeldFolder is needed for an exact
  // number.
  EXPECT_EQ(files.Retries(held.handle()), 10u);
  EXPECT_EQ(files.Close(drawing), 0);
}

TEST(Win32FileServices, CheckUnchangedFailsOnceTheNameLeadsElsewhere) {
  struct Case {
    const char* name;
    void (*change)(const ScratchFolder&);
  };
  const Case cases[] = {
      {"renamed away", [](const ScratchFolder& f) { MoveName(f / "a.dxf", f / "moved.dxf"); }},
      {"replaced by another file",
       [](const ScratchFolder& f) {
         MoveName(f / "a.dxf", f / "moved.dxf");
         f.Write("a.dxf", "drawing");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A new folder for each case, because MoveName does not replace a moved.dxf left by the case
    // before.
    ScratchFolder folder;
    folder.Write("a.dxf", "drawing");
    const HeldFolder held(folder.path());
    FileServices& files = HeldFolder::files();
    FileHandle input = kNoFile;
    DrawingInfo info;
    ASSERT_EQ(files.OpenDrawing(held.handle(), "a.dxf", input, info), 0);
    // The move succeeds while `input` is open, which is possible only because the drawing is
    // opened with deletion shared. In the second case the new a.dxf has the same text as the old
    // one, so comparing content would not notice the change.
    c.change(folder);
    EXPECT_EQ(files.CheckUnchanged(held.handle(), "a.dxf", input), ERROR_SHARING_VIOLATION);
    EXPECT_EQ(files.Close(input), 0);
  }
}

TEST(Win32FileServices, CannotOpenADrawingThatAnotherProgramWrites) {
  ScratchFolder folder;
  folder.Write("a.dxf", "drawing");
  // The writer shares both reading and writing, so the refusal below comes from the drawing's
  // side, which admits no writer.
  const OtherProgramsHandle writer(folder / "a.dxf", GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE);
  ASSERT_EQ(writer.error(), 0u);
  const HeldFolder held(folder.path());
  FileHandle input = kNoFile;
  DrawingInfo info;
  EXPECT_EQ(HeldFolder::files().OpenDrawing(held.handle(), "a.dxf", input, info), ERROR_SHARING_VIOLATION);
}

TEST(Win32FileServices, PassesWindowsErrorNumbersOnAsTheyAre) {
  ScratchFolder folder;
  std::filesystem::create_directory(testing_support::PathFromUtf8(folder / "folder.dxf"));
  const HeldFolder held(folder.path());
  struct Case {
    std::string name;
    OsError error;
  };
  // In the last name \xC3 starts a two-byte UTF-8 sequence that a space cannot continue, so the
  // name has no wide form and the conversion error is what comes back. A folder and a device exist
  // but are no drawings, hence access denied and not "not found".
  const Case cases[] = {
      {"missing.dxf", ERROR_FILE_NOT_FOUND},
      {"folder.dxf", ERROR_ACCESS_DENIED},
      {"NUL", ERROR_ACCESS_DENIED},
      {"bad \xC3 name.dxf", ERROR_NO_UNICODE_TRANSLATION},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FileHandle file = kNoFile;
    DrawingInfo info;
    EXPECT_EQ(HeldFolder::files().OpenDrawing(held.handle(), c.name, file, info), c.error);
  }
  FolderHandle missing = kNoFolder;
  EXPECT_EQ(HeldFolder::files().OpenFolder(folder / "no such folder", missing), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(HeldFolder::files().OpenFolder("", missing), ERROR_INVALID_NAME);
}

TEST(Win32FileServices, TellsReadOnlyDrawingsByTheirAttribute) {
  ScratchFolder folder;
  folder.Write("file", "x");
  const HeldFolder held(folder.path());
  for (const DWORD attributes : {DWORD{FILE_ATTRIBUTE_NORMAL}, DWORD{FILE_ATTRIBUTE_READONLY},
                                 DWORD{FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_ARCHIVE},
                                 DWORD{FILE_ATTRIBUTE_ARCHIVE}}) {
    SCOPED_TRACE(attributes);
    SetAttributes(folder / "file", attributes);
    FileHandle file = kNoFile;
    DrawingInfo info;
    // A read-only drawing can still be opened; the attribute only shows in `info`, where the
    // caller can act on it.
    ASSERT_EQ(HeldFolder::files().OpenDrawing(held.handle(), "file", file, info), 0);
    // The other attributes must not matter: READONLY with ARCHIVE is 0x21, and its lowest bit
    // still makes the drawing read-only.
    const bool read_only = (attributes & FILE_ATTRIBUTE_READONLY) != 0;
    EXPECT_EQ(info.read_only, read_only);
    EXPECT_EQ(info.writable, !read_only);
    EXPECT_EQ(HeldFolder::files().Close(file), 0);
  }
  SetAttributes(folder / "file", FILE_ATTRIBUTE_NORMAL);
}

TEST(Win32FileServices, ABackupKeepsTheDrawingsTimeAndAttributes) {
  ScratchFolder folder;
  folder.Write("a.dxf", "drawing");
  // A time stamp far from now, so that a copy given the current time cannot pass.
  std::wstring wide;
  ASSERT_EQ(WidePath(folder / "a.dxf", wide), 0);
  // FILE_WRITE_ATTRIBUTES is all that SetFileTime needs. The handle shares nothing, so it has to
  // be closed before the drawing is opened below.
  HANDLE source = CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(source, INVALID_HANDLE_VALUE);
  // FILETIME takes the low half first, so the whole value is 0x01B7F20FB1F48000, counted in steps
  // of 100 nanoseconds from 1601.
  const FILETIME long_ago{0xB1F48000, 0x01B7F20F};  // 1 June 1993
  ASSERT_TRUE(SetFileTime(source, nullptr, nullptr, &long_ago));
  CloseHandle(source);
  SetAttributes(folder / "a.dxf", FILE_ATTRIBUTE_HIDDEN);

  const HeldFolder held(folder.path());
  FileServices& files = HeldFolder::files();
  FileHandle drawing = kNoFile;
  DrawingInfo info;
  ASSERT_EQ(files.OpenDrawing(held.handle(), "a.dxf", drawing, info), 0);
  FileHandle backup = kNoFile;
  ASSERT_EQ(files.CreateNew(held.handle(), "a.old", backup), 0);
  ASSERT_EQ(files.CopyContent(drawing, backup, {}), 0);
  ASSERT_EQ(files.GiveBackupMetadata(drawing, backup), 0);
  EXPECT_EQ(files.Close(backup), 0);
  EXPECT_EQ(files.Close(drawing), 0);
  EXPECT_EQ(folder.Read("a.old"), "drawing");
  const FILETIME copied = LastWriteTimeOf(folder / "a.old");
  EXPECT_EQ(CompareFileTime(&copied, &long_ago), 0);
  // Only the hidden bit is tested, so other attributes on the backup do not fail the test.
  EXPECT_NE(AttributesOf(folder / "a.old") & FILE_ATTRIBUTE_HIDDEN, 0u);
}

// The replacement of a drawing by rename, as a pass does it: the drawing is held throughout.
TEST(Win32FileServices, RenamesAReplacementOverTheHeldDrawingKeepingItsAttributes) {
  ScratchFolder folder;
  // Longer than the replacement, so that a tail of the old content would show if it were written
  // over instead of replaced.
  folder.Write("a.dxf", "old content, longer than the new");
  SetAttributes(folder / "a.dxf", FILE_ATTRIBUTE_HIDDEN);
  const HeldFolder held(folder.path());
  FileServices& files = HeldFolder::files();
  FileHandle drawing = kNoFile;
  DrawingInfo info;
  ASSERT_EQ(files.OpenDrawing(held.handle(), "a.dxf", drawing, info), 0);
  FileHandle replacement = kNoFile;
  ASSERT_EQ(files.CreateNew(held.handle(), "tremol.&&&", replacement), 0);
  ASSERT_EQ(files.Write(replacement, "new", 3), 0);
  // Starts as the method that is not expected, so the check below proves that the call has set it.
  ReplaceMethod method = ReplaceMethod::kInPlace;
  ASSERT_EQ(files.GiveDrawingMetadata(drawing, replacement, method), 0);
  EXPECT_EQ(method, ReplaceMethod::kRename);
  // Without leave to replace, the rename fails and changes nothing: the replacement keeps its name
  // and its handle, and the next call uses both.
  EXPECT_EQ(files.Rename(held.handle(), "tremol.&&&", replacement, "a.dxf", false), win_error::kFileExists);
  ASSERT_EQ(files.Rename(held.handle(), "tremol.&&&", replacement, "a.dxf", true), 0);
  EXPECT_EQ(files.Close(replacement), 0);
  EXPECT_EQ(files.Close(drawing), 0);
  EXPECT_EQ(folder.Read("a.dxf"), "new");
  // A renamed file brings its own attributes along, so the hidden bit can only be here because
  // GiveDrawingMetadata put it on the replacement before the rename.
  EXPECT_NE(AttributesOf(folder / "a.dxf") & FILE_ATTRIBUTE_HIDDEN, 0u);
  EXPECT_EQ(folder.Names(), (std::set<std::string>{"a.dxf"}));
}

TEST(Win32FileServices, NeverRenamesOverAReadOnlyFileOrAFolder) {
  ScratchFolder folder;
  folder.Write("a.old", "protected");
  SetAttributes(folder / "a.old", FILE_ATTRIBUTE_READONLY);
  std::filesystem::create_directory(testing_support::PathFromUtf8(folder / "b.old"));
  const HeldFolder held(folder.path());
  FileServices& files = HeldFolder::files();
  for (const char* target : {"a.old", "b.old"}) {
    SCOPED_TRACE(target);
    FileHandle staging = kNoFile;
    // Made anew in each round, since the round before deleted it. Leave to replace is given in the
    // rename below, so the refusal is due to the target itself.
    ASSERT_EQ(files.CreateNew(held.handle(), "staging", staging), 0);
    EXPECT_EQ(files.Rename(held.handle(), "staging", staging, target, true), ERROR_ACCESS_DENIED);
    // Deleted while its handle is still open, and closed afterwards; the refused rename has left
    // the file under its old name.
    EXPECT_EQ(files.Delete(held.handle(), "staging", staging), 0);
    EXPECT_EQ(files.Close(staging), 0);
  }
  // DeleteFileW refuses a read-only file, so the attribute is taken off once the renames are over.
  SetAttributes(folder / "a.old", FILE_ATTRIBUTE_NORMAL);
  EXPECT_EQ(folder.Read("a.old"), "protected");
  EXPECT_FALSE(folder.Exists("staging"));
}

TEST(Win32FileServices, RewritesTheHeldDrawingInPlaceToTheNewLength) {
  // The drawing has 21 bytes, the new contents 5 and 42. The short one needs the file cut:
  // otherwise "short" would be followed by "rawing as it was". The long one needs it to grow.
  for (const std::string content : {"short", "a content longer than what the drawing had"}) {
    SCOPED_TRACE(content);
    ScratchFolder folder;
    folder.Write("a.dxf", "the drawing as it was");
    const HeldFolder held(folder.path());
    FileServices& files = HeldFolder::files();
    FileHandle drawing = kNoFile;
    DrawingInfo info;
    ASSERT_EQ(files.OpenDrawing(held.handle(), "a.dxf", drawing, info), 0);
    FileHandle replacement = kNoFile;
    ASSERT_EQ(files.CreateNew(held.handle(), "tremol.&&&", replacement), 0);
    ASSERT_EQ(files.Write(replacement, content.data(), content.size()), 0);
    // Starts as false, so that the test sees the rewrite report that it has touched the drawing.
    bool changed = false;
    ASSERT_EQ(files.RewriteInPlace(replacement, drawing, changed), 0);
    EXPECT_TRUE(changed);
    EXPECT_EQ(files.Delete(held.handle(), "tremol.&&&", replacement), 0);
    EXPECT_EQ(files.Close(replacement), 0);
    EXPECT_EQ(files.Close(drawing), 0);
    EXPECT_EQ(folder.Read("a.dxf"), content);
    EXPECT_EQ(folder.Names(), (std::set<std::string>{"a.dxf"}));
  }
}

TEST(Win32FileServices, WorksWithCzechNamesAndPathsLongerThanMaxPath) {
  ScratchFolder folder;
  // The name has 14 characters and 120 times x, 134 in all, which one path component may have. Two
  // of them nested make 269 with the separator, beyond the 260 of MAX_PATH before the scratch
  // folder's own path is added.
  const std::string long_folder = "dlouh\xC3\xA1 slo\xC5\xBEka " + std::string(120, 'x');
  std::filesystem::create_directories(testing_support::PathFromUtf8(folder / (long_folder + "/" + long_folder)));
  struct Case {
    std::string folder;
  };
  const Case cases[] = {{folder.path()}, {folder / (long_folder + "/" + long_folder)}};
  // The names are UTF-8 bytes: \xC3\xBD is the single character ý. Read byte by byte in a code
  // page they would give a different name on the disk.
  const std::string name = "v\xC3\xBDkres \xC4\x8D\xC3\xADslo 1.dxf";
  FileServices& files = HeldFolder::files();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const HeldFolder held(c.folder);
    FileHandle file = kNoFile;
    ASSERT_EQ(files.CreateNew(held.handle(), "p\xC5\x99\xC3\xADloha", file), 0);
    ASSERT_EQ(files.Write(file, "abc", 3), 0);
    // The file is renamed while open and closed only afterwards; `file` is then used again to open
    // it under its new name.
    ASSERT_EQ(files.Rename(held.handle(), "p\xC5\x99\xC3\xADloha", file, name, false), 0);
    ASSERT_EQ(files.Close(file), 0);
    EXPECT_TRUE(files.ExistsAsFile(held.handle(), name));
    DrawingInfo info;
    ASSERT_EQ(files.OpenDrawing(held.handle(), name, file, info), 0);
    std::uint64_t size = 0;
    EXPECT_EQ(files.Size(file, size), 0);
    EXPECT_EQ(size, 3u);
    // The name on the disk is the one given, not its bytes read in another code page.
    EXPECT_TRUE(std::filesystem::exists(testing_support::PathFromUtf8(c.folder + "/" + name)));
    EXPECT_EQ(files.Close(file), 0);
  }
}

}  // namespace
}  // namespace kalvoro
