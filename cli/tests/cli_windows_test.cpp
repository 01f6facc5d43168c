/*
 * Runs the command-line program in scratch folders and checks what it does with Windows names,
 * code pages, attributes, links and its own resources. A test typically writes drawings holding
 * kCliOriginal, calls RunCli, and then expects kCliConverted in those the program should take and
 * kCliOriginal in those it should leave. The manifest, version and icon checks instead open the
 * program file as data. Small Win32 helpers prepare what the tests need beyond ScratchFolder:
 * attributes, names longer than MAX_PATH and junctions. Tests that make deep folders or links
 * remove them before the ScratchFolder goes out of scope.
 */
#include <windows.h>
#include <winioctl.h>

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "cli_runner.h"
#include "scratch_folder.h"

namespace {

using namespace kalvoro::testing_support;

// `text` in the console's OEM code page, as cmd.exe writes `dir /b > list.txt`; nothing
// when that code page lacks one of its letters. The tests, having no manifest, see the
// system's OEM code page in GetOEMCP.
std::optional<std::string> InOemCodePage(const std::wstring& text) {
  // WideCharToMultiByte rejects a non-null pointer for its lossy flag when the code page is UTF-8,
  // so that case must leave before the calls below.
  if (GetOEMCP() == CP_UTF8) return std::nullopt;
  BOOL lossy = FALSE;
  // With no buffer the call just returns the bytes needed. The length is passed explicitly, so no
  // closing NUL is counted or written.
  const int size = WideCharToMultiByte(GetOEMCP(), 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, &lossy);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(GetOEMCP(), 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                      &lossy);
  if (lossy) return std::nullopt;
  return bytes;
}

TEST(KalvoroCliWindows, TakesAListInTheConsolesOemCodePage) {
  // In code pages 437 and 850 these letters are the single bytes A0 and 82. Neither can stand
  // alone in UTF-8, so the list cannot be read correctly as UTF-8.
  const std::optional<std::string> list = InOemCodePage(L"pl\u00E1n.dxf\r\nb\u00E9da.dxf\r\n");
  if (!list) GTEST_SKIP() << "the OEM code page " << GetOEMCP() << " has no letter a or e with acute";
  ScratchFolder folder;
  folder.Write("pl\xC3\xA1n.dxf", kCliOriginal);
  // The literal is split because a hex escape takes every hex digit that follows: unsplit, the d
  // and a of "da" would join \xA9. The n after \xA1 is no hex digit and needs no split.
  folder.Write("b\xC3\xA9" "da.dxf", kCliOriginal);
  folder.Write("list.txt", *list);
  const CliResult result = RunCli(folder, "--files-from=list.txt -q --no-backup");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(folder.Read("pl\xC3\xA1n.dxf"), kCliConverted);
  EXPECT_EQ(folder.Read("b\xC3\xA9" "da.dxf"), kCliConverted);
}

TEST(KalvoroCliWindows, ConvertsADriveRelativeNameInTheDrivesCurrentFolder) {
  ScratchFolder folder;
  // "D:name" means the name in the current folder of drive D:, not in its root.
  const std::string drive = folder.path().substr(0, 2);
  // A scratch path on a network share would start with two backslashes and have no drive letter to
  // test with.
  ASSERT_EQ(drive[1], ':') << folder.path();
  // For a scratch folder C:\Temp\run7, leaf is run7.dxf, in_root is C:\run7.dxf, and the argument
  // given to the program is C:run7.dxf.
  const std::string leaf = Utf8FromPath(PathFromUtf8(folder.path()).filename()) + ".dxf";
  const std::string in_root = drive + "\\" + leaf;

  folder.Write(leaf, kCliOriginal);
  const CliResult here = RunCli(folder, "-v " + drive + leaf);
  EXPECT_EQ(here.status, 0) << here.err;
  EXPECT_EQ(folder.Read(leaf), kCliConverted);
  // This run has no --no-backup, so the original must remain under the same name with .old in
  // place of the four characters ".dxf".
  EXPECT_EQ(folder.Read(leaf.substr(0, leaf.size() - 4) + ".old"), kCliOriginal);
  EXPECT_NE(here.out.find(drive + leaf + ": converted"), std::string::npos) << here.out;

  // With no such drawing in the current folder, one of that name in the root stays as it is.
  std::filesystem::remove(PathFromUtf8(folder / leaf));
  // The temporary stream is closed at the end of this statement, so the drawing is complete on
  // disk before the program starts.
  std::ofstream(PathFromUtf8(in_root), std::ios::binary) << kCliOriginal;
  const CliResult missing = RunCli(folder, "-q " + drive + leaf);
  std::ifstream root_drawing(PathFromUtf8(in_root), std::ios::binary);
  const std::string in_root_after{std::istreambuf_iterator<char>(root_drawing), std::istreambuf_iterator<char>()};
  // Windows does not delete a file that is still open in this way, so the stream is closed before
  // the removal.
  root_drawing.close();
  std::filesystem::remove(PathFromUtf8(in_root));
  // A backup exists here just when the program wrongly converted the root's drawing; otherwise
  // remove returns false without an error.
  std::filesystem::remove(PathFromUtf8(in_root.substr(0, in_root.size() - 4) + ".old"));
  EXPECT_EQ(missing.status, 1);
  EXPECT_EQ(missing.err, "kalvoro-cli: " + drive + leaf + ": File not found\n");
  EXPECT_EQ(in_root_after, kCliOriginal);
}

// Sets the Windows attributes `attributes` on the file `name` of `folder`.
void SetAttributes(const ScratchFolder& folder, const std::string& name, DWORD attributes) {
  // The call replaces the whole attribute set, so passing FILE_ATTRIBUTE_NORMAL later clears a
  // mark. A failed ASSERT leaves this helper alone: the calling test is marked as failed but runs
  // on.
  ASSERT_TRUE(SetFileAttributesW(PathFromUtf8(folder / name).c_str(), attributes)) << name;
}

TEST(KalvoroCliWindows, ExpandsWildcardsAsWindowsMatchesThem) {
  ScratchFolder folder;
  // The inner folder's name matches sub\*.?xf as well, which checks that a folder is not taken for
  // a drawing.
  std::filesystem::create_directories(PathFromUtf8(folder / "sub/folder.dxf"));
  for (const std::string name : {"A.DXF", "b.dxf", "c.txt", "hidden.dxf", "system.dxf", "sub/D.Dxf"}) {
    folder.Write(name, kCliOriginal);
  }
  SetAttributes(folder, "hidden.dxf", FILE_ATTRIBUTE_HIDDEN);
  SetAttributes(folder, "system.dxf", FILE_ATTRIBUTE_SYSTEM);

  const CliResult result = RunCli(folder, "-v --no-backup *.dxf sub\\*.?xf");
  EXPECT_EQ(result.status, 0) << result.err;
  // Each line up to its outcome: the files in the order of their names, whatever the case.
  std::vector<std::string> outcomes;
  // The 10 is the length of " converted". A line without that text gives npos + 10, which wraps
  // round to 9, and its first nine characters match none of the expected, longer entries.
  for (const std::string& line : Lines(result.out)) outcomes.push_back(line.substr(0, line.find(" converted") + 10));
  EXPECT_EQ(outcomes, (std::vector<std::string>{"A.DXF: converted", "b.dxf: converted", "sub\\D.Dxf: converted",
                                                "Summary: 3 converted"}));
  EXPECT_EQ(folder.Read("A.DXF"), kCliConverted);
  EXPECT_EQ(folder.Read("b.dxf"), kCliConverted);
  EXPECT_EQ(folder.Read("sub/D.Dxf"), kCliConverted);
  for (const std::string name : {"c.txt", "hidden.dxf", "system.dxf"}) EXPECT_EQ(folder.Read(name), kCliOriginal) << name;
  SetAttributes(folder, "system.dxf", FILE_ATTRIBUTE_NORMAL);

  // One pattern without a match is enough for status 1, even beside a file that exists, and it
  // must be the sole complaint.
  const CliResult unmatched = RunCli(folder, "-q *.dwg b.dxf");
  EXPECT_EQ(unmatched.status, 1);
  EXPECT_EQ(unmatched.err, "kalvoro-cli: *.dwg: No file matches this pattern\n");
}

TEST(KalvoroCliWindows, CarriesItsManifestAndTheVersionItPrints) {
  const std::wstring program = PathFromUtf8(KALVORO_CLI_PATH).wstring();
  // Loaded as data, the program's code does not run, but its resources can be found and read.
  const HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  const HRSRC resource = FindResourceW(module, MAKEINTRESOURCEW(1), MAKEINTRESOURCEW(24));  // the program's manifest
  std::string manifest;
  if (resource != nullptr) {
    // LockResource returns a pointer into the loaded module, so the text is copied before
    // FreeLibrary. Without the resource the string stays empty and each search below fails.
    manifest.assign(static_cast<const char*>(LockResource(LoadResource(module, resource))), SizeofResource(module, resource));
  }
  FreeLibrary(module);
  for (const std::string setting : {">true</longPathAware>", ">UTF-8</activeCodePage>",
                                    "<supportedOS Id=\"{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}\"/>",
                                    "<requestedExecutionLevel level=\"asInvoker\""}) {
    EXPECT_NE(manifest.find(setting), std::string::npos) << setting;
  }

  DWORD ignored = 0;
  // The size is 0 when the program has no version resource, which leaves the vector empty for the
  // ASSERT to catch.
  std::vector<char> information(GetFileVersionInfoSizeW(program.c_str(), &ignored));
  ASSERT_FALSE(information.empty());
  ASSERT_TRUE(GetFileVersionInfoW(program.c_str(), 0, static_cast<DWORD>(information.size()), information.data()));
  void* value = nullptr;
  UINT length = 0;
  // The hexadecimal key names the string table's language and code page, so it must change along
  // with the version resource. The value points into `information`, and its length counts the
  // closing NUL, hence length - 1 below.
  ASSERT_TRUE(VerQueryValueW(information.data(), L"\\StringFileInfo\\040504B0\\ProductVersion", &value, &length));
  const std::string product_version = Utf8FromPath(std::wstring(static_cast<const wchar_t*>(value), length - 1));
  ASSERT_TRUE(VerQueryValueW(information.data(), L"\\", &value, &length));
  const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
  const std::string file_version = std::to_string(HIWORD(fixed->dwFileVersionMS)) + "." +
                                   std::to_string(LOWORD(fixed->dwFileVersionMS)) + "." +
                                   std::to_string(HIWORD(fixed->dwFileVersionLS));

  ScratchFolder folder;
  const CliResult printed = RunCli(folder, "--version");
  EXPECT_EQ(printed.out, "kalvoro-cli " + product_version + "\n");
  EXPECT_EQ(file_version, product_version);
}

// Explorer picks the size it shows from the program's first icon group: each entry's width
// is one byte, where 0 stands for 256.
TEST(KalvoroCliWindows, CarriesAnIconInTheSizesExplorerShows) {
  const std::wstring program = PathFromUtf8(KALVORO_CLI_PATH).wstring();
  const HMODULE module = LoadLibraryExW(program.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE | LOAD_LIBRARY_AS_IMAGE_RESOURCE);
  ASSERT_NE(module, nullptr);
  std::vector<int> widths;
  // The header's own macro gives a narrow pointer unless UNICODE is defined, while FindResourceW
  // takes a wide one.
  const LPCWSTR icon_group = MAKEINTRESOURCEW(14);  // RT_GROUP_ICON
  if (const HRSRC group = FindResourceW(module, MAKEINTRESOURCEW(1), icon_group)) {
    const auto* directory = static_cast<const unsigned char*>(LockResource(LoadResource(module, group)));
    // The group starts with three 16-bit fields, low byte first, and the third is the number of
    // entries: bytes 4 and 0 give 4.
    const int count = directory[4] | directory[5] << 8;
    // An entry in a resource takes 14 bytes, not the 16 of an .ico file, as it ends in a 2-byte
    // icon ID instead of a 4-byte offset. The third entry's width is therefore at 6 + 2 * 14 = 34.
    constexpr int kHeaderSize = 6, kEntrySize = 14;
    for (int entry = 0; entry < count; ++entry) {
      const int width = directory[kHeaderSize + entry * kEntrySize];
      widths.push_back(width == 0 ? 256 : width);
    }
  }
  FreeLibrary(module);
  EXPECT_EQ(widths, (std::vector<int>{16, 32, 48, 256}));
}

// `name` below `folder` in the form that reaches beyond MAX_PATH.
std::wstring LongName(const ScratchFolder& folder, const std::string& name) {
  std::wstring full = PathFromUtf8(folder / name).wstring();
  // Windows passes a name with this prefix on without turning slashes into backslashes, so it must
  // be done here. The path must also be absolute.
  for (wchar_t& c : full) c = c == L'/' ? L'\\' : c;
  return L"\\\\?\\" + full;
}

// Reads at most 4096 bytes. A file that cannot be opened yields a text that no drawing equals, so
// the caller's comparison fails and shows why.
std::string ReadLong(const std::wstring& name) {
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
  if (file == INVALID_HANDLE_VALUE) return "(cannot open)";
  std::string content(4096, '\0');
  DWORD read = 0;
  ReadFile(file, content.data(), static_cast<DWORD>(content.size()), &read, nullptr);
  CloseHandle(file);
  content.resize(read);
  return content;
}

void WriteLong(const std::wstring& name, const std::string& content) {
  const HANDLE file = CreateFileW(name.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
  ASSERT_NE(file, INVALID_HANDLE_VALUE);
  DWORD written = 0;
  WriteFile(file, content.data(), static_cast<DWORD>(content.size()), &written, nullptr);
  CloseHandle(file);
}

TEST(KalvoroCliWindows, WalksBeyondMaxPathAndSkipsHiddenAndSystemFolders) {
  ScratchFolder folder;
  std::string deep = "tree";
  ASSERT_TRUE(CreateDirectoryW(LongName(folder, deep).c_str(), nullptr));
  // CreateDirectoryW makes one level at a time, so each pass adds one folder of 41 characters with
  // its slash. From a path of 45 it takes seven passes and ends at 332, well beyond the 260 of
  // MAX_PATH.
  while ((folder / deep).size() < 300) {
    deep += "/" + std::string(40, 'd');
    ASSERT_TRUE(CreateDirectoryW(LongName(folder, deep).c_str(), nullptr)) << GetLastError();
  }
  WriteLong(LongName(folder, deep + "/deep.dxf"), kCliOriginal);
  for (const std::string name : {"tree/hidden", "tree/system"}) {
    ASSERT_TRUE(CreateDirectoryW(LongName(folder, name).c_str(), nullptr));
    folder.Write(name + "/inside.dxf", kCliOriginal);
  }
  // Just the folders are marked, not the drawings inside, so those stay unconverted because the
  // walk does not enter their folder.
  SetAttributes(folder, "tree/hidden", FILE_ATTRIBUTE_HIDDEN);
  SetAttributes(folder, "tree/system", FILE_ATTRIBUTE_SYSTEM);
  folder.Write("tree/top.dxf", kCliOriginal);

  const CliResult result = RunCli(folder, "-r -q --no-backup tree");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(ReadLong(LongName(folder, deep + "/deep.dxf")), kCliConverted);
  EXPECT_EQ(folder.Read("tree/top.dxf"), kCliConverted);
  EXPECT_EQ(folder.Read("tree/hidden/inside.dxf"), kCliOriginal);
  EXPECT_EQ(folder.Read("tree/system/inside.dxf"), kCliOriginal);
  SetAttributes(folder, "tree/system", FILE_ATTRIBUTE_NORMAL);
  // The scratch folder's removal stops at MAX_PATH; the deep drawing goes first.
  DeleteFileW(LongName(folder, deep + "/deep.dxf").c_str());
  // Works from the deepest folder upwards, since RemoveDirectoryW takes only empty folders, and
  // stops at "tree", which still holds other files.
  for (; deep != "tree"; deep.erase(deep.rfind('/'))) RemoveDirectoryW(LongName(folder, deep).c_str());
}

// Makes `link` a junction (a mount point, as mklink /J makes) to the folder `target`, both
// in long form; false when the file system cannot.
bool MakeJunction(const std::wstring& link, const std::wstring& target) {
  if (!CreateDirectoryW(link.c_str(), nullptr)) return false;
  // A folder can be opened only with backup semantics; the other flag opens the folder itself
  // instead of following a reparse point.
  const HANDLE folder = CreateFileW(link.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                    FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (folder == INVALID_HANDLE_VALUE) return false;
  // The mount point's reparse data: the target as the NT name "\??\C:\...", then an empty
  // name to print, each ended by a NUL.
  const std::wstring nt_target = L"\\??\\" + target.substr(4);
  const WORD target_bytes = static_cast<WORD>(nt_target.size() * sizeof(wchar_t));
  std::vector<WORD> data = {0, target_bytes, static_cast<WORD>(target_bytes + sizeof(wchar_t)), 0};
  data.insert(data.end(), nt_target.begin(), nt_target.end());
  data.insert(data.end(), {0, 0});
  // The 8 bytes in front hold the tag (4), the data length (2) and a reserved field (2) that stays
  // zero. The length stored excludes them: the example above has 28 bytes of data in a buffer of
  // 36.
  std::vector<char> buffer(8 + data.size() * sizeof(WORD));
  const DWORD tag = IO_REPARSE_TAG_MOUNT_POINT;
  const WORD data_bytes = static_cast<WORD>(data.size() * sizeof(WORD));
  std::memcpy(buffer.data(), &tag, 4);
  std::memcpy(buffer.data() + 4, &data_bytes, 2);
  std::memcpy(buffer.data() + 8, data.data(), data_bytes);
  DWORD returned = 0;
  const bool made = DeviceIoControl(folder, FSCTL_SET_REPARSE_POINT, buffer.data(), static_cast<DWORD>(buffer.size()),
                                    nullptr, 0, &returned, nullptr) != 0;
  CloseHandle(folder);
  // Otherwise an ordinary empty folder would be left where the link should be.
  if (!made) RemoveDirectoryW(link.c_str());
  return made;
}

TEST(KalvoroCliWindows, DoesNotEnterALinkedFolderOrAJunction) {
  struct Case {
    std::string_view kind;
    bool (*make)(const std::wstring& link, const std::wstring& target);
  };
  const Case cases[] = {
      {"folder link", [](const std::wstring& link, const std::wstring& target) {
         // Without the right to make links the call fails and the loop below passes over this
         // case.
         return CreateSymbolicLinkW(link.c_str(), target.c_str(),
                                    SYMBOLIC_LINK_FLAG_DIRECTORY | SYMBOLIC_LINK_FLAG_ALLOW_UNPRIVILEGED_CREATE) != 0;
       }},
      {"junction", &MakeJunction},
  };
  int made = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ScratchFolder folder;
    std::filesystem::create_directories(PathFromUtf8(folder / "tree/sub"));
    folder.Write("tree/sub/a.dxf", kCliOriginal);
    // A link back up to the tree: entered, it would be a loop.
    if (!c.make(LongName(folder, "tree/sub/loop"), LongName(folder, "tree"))) continue;  // Wine makes no junctions
    ++made;
    const CliResult result = RunCli(folder, "-r -v --no-backup tree");
    EXPECT_EQ(result.status, 0) << result.err;
    std::vector<std::string> outcomes;
    for (const std::string& line : Lines(result.out)) outcomes.push_back(line.substr(0, line.find(" converted") + 10));
    // Entering the link would reach the same drawing again, as tree\sub\loop\sub\a.dxf, and add
    // lines to this list.
    EXPECT_EQ(outcomes, (std::vector<std::string>{"tree\\sub\\a.dxf: converted", "Summary: 1 converted"}));
    EXPECT_EQ(folder.Read("tree/sub/a.dxf"), kCliConverted);
    // Removes the link itself and leaves the tree it points to.
    RemoveDirectoryW(LongName(folder, "tree/sub/loop").c_str());
  }
  // With neither kind of link made, no expectation has run, so the test reports a skip instead of
  // a pass.
  if (made == 0) GTEST_SKIP() << "neither a folder link nor a junction can be made here";
}

}  // namespace
