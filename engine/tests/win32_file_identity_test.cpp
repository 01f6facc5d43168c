/*
 * Checks how IdentityOfHandle turns an open handle into a FileIdentity that can be compared with
 * another. The tests open real files in a scratch folder. Two of them pass a query function of
 * their own, so that the answer does not depend on the file system the tests run on: one query
 * gives a full 128-bit id, the others fail with a chosen error. The last test leaves the query out
 * and compares names and files as the system sees them.
 */
#include "win32_file_identity.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "scratch_folder.h"
#include "win32_path.h"

namespace kalvoro {
namespace {

using testing_support::ScratchFolder;

// An open file of the scratch folder, closed at the end of the test.
class OpenedFile {
 public:
  explicit OpenedFile(const std::string& path) {
    std::wstring wide;
    EXPECT_EQ(WidePath(path, wide), 0);
    // Sharing everything keeps this handle from getting in the way of another open of the same
    // file, as when two names of one file are open at once.
    handle_ = CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                          OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    EXPECT_NE(handle_, INVALID_HANDLE_VALUE);
  }
  ~OpenedFile() { CloseHandle(handle_); }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;

  HANDLE handle() const { return handle_; }

 private:
  HANDLE handle_ = INVALID_HANDLE_VALUE;
};

// A file system that gives a 128-bit id with both halves and a serial number beyond 32 bits.
BOOL ReFsFileId(HANDLE, FILE_INFO_BY_HANDLE_CLASS kind, LPVOID buffer, DWORD size) {
  // A caller that asks for another class, or brings too small a buffer, gets an error instead of
  // an id, so the test also holds IdentityOfHandle to the right request.
  if (kind != FileIdInfo || size < sizeof(FILE_ID_INFO)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  FILE_ID_INFO id{};
  id.VolumeSerialNumber = 0x1122334455667788;
  // Sixteen different bytes, A0 to AF, so that a lost byte or two swapped halves would show in the
  // result.
  for (BYTE i = 0; i < 16; ++i) id.FileId.Identifier[i] = static_cast<BYTE>(0xA0 + i);
  std::memcpy(buffer, &id, sizeof id);
  return TRUE;
}

// Each error number makes a function of its own with the signature of ReFsFileId, so the number
// needs no state to travel in.
template <DWORD kError>
BOOL FailsWith(HANDLE, FILE_INFO_BY_HANDLE_CLASS, LPVOID, DWORD) {
  SetLastError(kError);
  return FALSE;
}

TEST(Win32FileIdentity, TakesTheWhole128BitFileIdAndTheLongSerialNumber) {
  ScratchFolder folder;
  folder.Write("a.dxf", "drawing");
  const OpenedFile file(folder / "a.dxf");
  FileIdentity identity;
  ASSERT_EQ(IdentityOfHandle(file.handle(), identity, ReFsFileId), 0);
  // Each half of the id is read as a little-endian number: bytes A0 to A7 give 0xA7A6A5A4A3A2A1A0,
  // bytes A8 to AF the other half.
  EXPECT_EQ(identity, (FileIdentity{0x1122334455667788, 0xA7A6A5A4A3A2A1A0, 0xAFAEADACABAAA9A8}));
}

TEST(Win32FileIdentity, FallsBackToTheFileIndexWhereTheFileIdIsNotGiven) {
  ScratchFolder folder;
  folder.Write("a.dxf", "drawing");
  const OpenedFile file(folder / "a.dxf");
  BY_HANDLE_FILE_INFORMATION info{};
  ASSERT_TRUE(GetFileInformationByHandle(file.handle(), &info));
  // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined. A
  // high half of 1 and a low half of 2 give 0x100000002.
  const FileIdentity by_index{info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
  struct Case {
    const char* name;
    FileInformationQuery query;
  };
  const Case cases[] = {
      {"invalid parameter", FailsWith<ERROR_INVALID_PARAMETER>},
      {"not supported", FailsWith<ERROR_NOT_SUPPORTED>},
      {"invalid function", FailsWith<ERROR_INVALID_FUNCTION>},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // New for each case, so that a result of the case before cannot pass for this one.
    FileIdentity identity;
    ASSERT_EQ(IdentityOfHandle(file.handle(), identity, c.query), 0);
    EXPECT_EQ(identity, by_index);
  }
  // Any other failure is the file's, and no fallback hides it.
  FileIdentity identity;
  EXPECT_EQ(IdentityOfHandle(file.handle(), identity, FailsWith<ERROR_ACCESS_DENIED>), ERROR_ACCESS_DENIED);
}

TEST(Win32FileIdentity, TellsTwoNamesOfOneFileFromTwoFiles) {
  ScratchFolder folder;
  folder.Write("a.dxf", "drawing");
  // The same content as a.dxf, so that only the identity can tell the two files apart.
  folder.Write("b.dxf", "drawing");
  std::filesystem::create_hard_link(testing_support::PathFromUtf8(folder / "a.dxf"),
                                    testing_support::PathFromUtf8(folder / "link.dxf"));
  const OpenedFile a(folder / "a.dxf");
  const OpenedFile link(folder / "link.dxf");
  const OpenedFile b(folder / "b.dxf");
  FileIdentity of_a, of_link, of_b;
  ASSERT_EQ(IdentityOfHandle(a.handle(), of_a), 0);
  ASSERT_EQ(IdentityOfHandle(link.handle(), of_link), 0);
  ASSERT_EQ(IdentityOfHandle(b.handle(), of_b), 0);
  EXPECT_EQ(of_a, of_link);
  EXPECT_NE(of_a, of_b);
}

}  // namespace
}  // namespace kalvoro
