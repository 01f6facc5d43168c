#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <string>
#include <vector>

#include "kalvoro/error.h"
#include "kalvoro/file_services.h"
#include "win32_path.h"

namespace kalvoro {
namespace {

constexpr std::size_t kCopyBufferSize = 256 * 1024;
// ReadFile and WriteFile take a 32-bit count; larger requests go in pieces of this size.
constexpr std::size_t kLargestTransfer = 1u << 30;

OsError LastError() { return static_cast<OsError>(GetLastError()); }

HANDLE Handle(FileHandle file) { return reinterpret_cast<HANDLE>(file); }
FileHandle Handle(HANDLE handle) { return reinterpret_cast<FileHandle>(handle); }

OsError CloseChecked(HANDLE handle, OsError earlier) {
  const bool closed = CloseHandle(handle) != 0;
  if (earlier != 0) return earlier;
  return closed ? 0 : LastError();
}

// Gives only a file on a disk back: a directory, a device such as CON or a pipe is no
// drawing, and a reparse point is only taken when `allow_reparse_point` says so.
OsError CheckRegularFile(HANDLE handle, bool allow_reparse_point) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return win_error::kAccessDenied;
  BY_HANDLE_FILE_INFORMATION info{};
  if (!GetFileInformationByHandle(handle, &info)) return LastError();
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return win_error::kAccessDenied;
  if (!allow_reparse_point && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return win_error::kAccessDenied;
  }
  return 0;
}

OsError OpenChecked(const std::string& path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags,
                    HANDLE& handle) {
  std::wstring wide;
  if (const OsError error = WidePath(path, wide)) return error;
  handle = CreateFileW(wide.c_str(), access, sharing, nullptr, disposition, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  const bool follows_links = (flags & FILE_FLAG_OPEN_REPARSE_POINT) == 0;
  if (const OsError error = CheckRegularFile(handle, follows_links)) {
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    return error;
  }
  return 0;
}

// Creates or empties the file `path` shared with nobody, so that a second pass in the
// folder meets a sharing violation instead of the first one's file. The file is emptied only
// once it is held, so a pass already running keeps its content. A symbolic link in its place
// is opened as itself and refused, never followed.
OsError CreateHeldEmptyFile(const std::string& path, HANDLE& handle) {
  const OsError error = OpenChecked(path, GENERIC_WRITE, 0, OPEN_ALWAYS,
                                    FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, handle);
  if (error != 0) return error;
  if (!SetEndOfFile(handle)) {
    const OsError truncation = LastError();
    CloseHandle(handle);
    handle = INVALID_HANDLE_VALUE;
    return truncation;
  }
  return 0;
}

OsError OpenForReading(const std::string& path, HANDLE& handle) {
  return OpenChecked(path, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING,
                     FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN, handle);
}

OsError ReadSome(HANDLE handle, char* buffer, std::size_t capacity, std::size_t& count) {
  DWORD read = 0;
  const DWORD wanted = static_cast<DWORD>(std::min(capacity, kLargestTransfer));
  if (!ReadFile(handle, buffer, wanted, &read, nullptr)) return LastError();
  count = read;
  return 0;
}

OsError WriteAll(HANDLE handle, const char* data, std::size_t size) {
  while (size > 0) {
    DWORD written = 0;
    const DWORD piece = static_cast<DWORD>(std::min(size, kLargestTransfer));
    if (!WriteFile(handle, data, piece, &written, nullptr)) return LastError();
    if (written == 0) return win_error::kDiskFull;
    data += written;
    size -= written;
  }
  return 0;
}

OsError CopyContent(HANDLE from, HANDLE to) {
  std::vector<char> buffer(kCopyBufferSize);
  for (;;) {
    std::size_t count = 0;
    if (const OsError error = ReadSome(from, buffer.data(), buffer.size(), count)) return error;
    if (count == 0) return 0;
    if (const OsError error = WriteAll(to, buffer.data(), count)) return error;
  }
}

OsError SizeOf(HANDLE handle, LARGE_INTEGER& size) {
  return GetFileSizeEx(handle, &size) ? 0 : LastError();
}

OsError SetLength(HANDLE handle, LARGE_INTEGER length) {
  if (!SetFilePointerEx(handle, length, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) return LastError();
  return 0;
}

// A file system without access lists (FAT) has none to keep, and a user who may not change
// one keeps what the folder gives a new file; neither stops the conversion.
void CopyAccessList(HANDLE from, HANDLE to) {
  PACL access_list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &access_list, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  const bool protected_list = GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                              (control & SE_DACL_PROTECTED) != 0;
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      (protected_list ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, access_list, nullptr);
  LocalFree(descriptor);
}

// Gives the copy the source's last-write time and attributes, as CopyFileW does.
OsError TakeOverTimeAndAttributes(HANDLE source, HANDLE copy) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(source, FileBasicInfo, &info, sizeof info)) return LastError();
  FILE_BASIC_INFO wanted{};
  wanted.LastWriteTime = info.LastWriteTime;
  wanted.FileAttributes = info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
  if (wanted.FileAttributes == 0) wanted.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(copy, FileBasicInfo, &wanted, sizeof wanted) ? 0 : LastError();
}

// Gives `replacement` the attributes, creation time and access list of `target`, which a
// rename would otherwise drop for those of the new file.
OsError TakeOverDrawingMetadata(const std::string& target, const std::string& replacement) {
  HANDLE from = INVALID_HANDLE_VALUE;
  HANDLE to = INVALID_HANDLE_VALUE;
  std::wstring wide;
  if (const OsError error = WidePath(target, wide)) return error;
  from = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES | READ_CONTROL, FILE_SHARE_READ | FILE_SHARE_WRITE,
                     nullptr, OPEN_EXISTING, 0, nullptr);
  if (from == INVALID_HANDLE_VALUE) return LastError();
  if (const OsError error = WidePath(replacement, wide)) return CloseChecked(from, error);
  to = CreateFileW(wide.c_str(), FILE_WRITE_ATTRIBUTES | WRITE_DAC, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  if (to == INVALID_HANDLE_VALUE) return CloseChecked(from, LastError());
  FILE_BASIC_INFO info{};
  OsError error = GetFileInformationByHandleEx(from, FileBasicInfo, &info, sizeof info) ? 0 : LastError();
  if (error == 0) {
    FILE_BASIC_INFO wanted{};
    wanted.CreationTime = info.CreationTime;
    wanted.FileAttributes = info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
    if (wanted.FileAttributes == 0) wanted.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (!SetFileInformationByHandle(to, FileBasicInfo, &wanted, sizeof wanted)) error = LastError();
  }
  if (error == 0) CopyAccessList(from, to);
  error = CloseChecked(to, error);
  return CloseChecked(from, error);
}

OsError MoveOver(const std::string& from, const std::string& to) {
  std::wstring wide_from;
  std::wstring wide_to;
  if (const OsError error = WidePath(from, wide_from)) return error;
  if (const OsError error = WidePath(to, wide_to)) return error;
  if (MoveFileExW(wide_from.c_str(), wide_to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return 0;
  }
  return LastError();
}

OsError DeleteFileAt(const std::string& path) {
  std::wstring wide;
  if (const OsError error = WidePath(path, wide)) return error;
  return DeleteFileW(wide.c_str()) ? 0 : LastError();
}

// Whether `path` must keep its directory entry: a symbolic link, which would otherwise
// become a plain file, or a file with several hard links, which would otherwise part.
OsError MustKeepEntry(const std::string& path, bool& keep) {
  HANDLE handle = INVALID_HANDLE_VALUE;
  std::wstring wide;
  if (const OsError error = WidePath(path, wide)) return error;
  handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                       nullptr, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  BY_HANDLE_FILE_INFORMATION info{};
  const OsError error = GetFileInformationByHandle(handle, &info) ? 0 : LastError();
  keep = (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 || info.nNumberOfLinks > 1;
  return CloseChecked(handle, error);
}

// Writes the content of `replacement` into the file that `target` leads to. Space for a
// longer content is reserved first, so that a full disk is found before the first byte of
// the target changes.
OsError RewriteInPlace(const std::string& replacement, const std::string& target) {
  HANDLE from = INVALID_HANDLE_VALUE;
  if (const OsError error = OpenForReading(replacement, from)) return error;
  HANDLE to = INVALID_HANDLE_VALUE;
  if (const OsError error = OpenChecked(target, GENERIC_WRITE, FILE_SHARE_READ, OPEN_EXISTING,
                                        FILE_ATTRIBUTE_NORMAL, to)) {
    return CloseChecked(from, error);
  }
  LARGE_INTEGER new_size{};
  LARGE_INTEGER old_size{};
  OsError error = SizeOf(from, new_size);
  if (error == 0) error = SizeOf(to, old_size);
  if (error == 0 && new_size.QuadPart > old_size.QuadPart) error = SetLength(to, new_size);
  LARGE_INTEGER start{};
  if (error == 0 && !SetFilePointerEx(to, start, nullptr, FILE_BEGIN)) error = LastError();
  if (error == 0) error = CopyContent(from, to);
  // The copy ends at the new length; cutting there drops what is left of a longer old content.
  if (error == 0 && !SetEndOfFile(to)) error = LastError();
  if (error == 0 && !FlushFileBuffers(to)) error = LastError();
  error = CloseChecked(to, error);
  error = CloseChecked(from, error);
  if (error == 0) error = DeleteFileAt(replacement);
  return error;
}

class Win32FileServices final : public FileServices {
 public:
  bool ExistsAsFile(const std::string& path) override {
    std::wstring wide;
    if (WidePath(path, wide) != 0) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  OsError CreateExclusive(const std::string& path, FileHandle& file) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    const OsError error = CreateHeldEmptyFile(path, handle);
    if (error == 0) file = Handle(handle);
    return error;
  }

  OsError OpenShared(const std::string& path, FileHandle& file) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    const OsError error = OpenForReading(path, handle);
    if (error == 0) file = Handle(handle);
    return error;
  }

  OsError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) override {
    return ReadSome(Handle(file), buffer, capacity, count);
  }

  OsError Write(FileHandle file, const char* data, std::size_t size) override {
    return WriteAll(Handle(file), data, size);
  }

  OsError Size(FileHandle file, std::uint64_t& size) override {
    LARGE_INTEGER length{};
    if (const OsError error = SizeOf(Handle(file), length)) return error;
    size = static_cast<std::uint64_t>(length.QuadPart);
    return 0;
  }

  OsError Flush(FileHandle file) override { return FlushFileBuffers(Handle(file)) ? 0 : LastError(); }

  OsError Close(FileHandle file) override { return CloseChecked(Handle(file), 0); }

  OsError Copy(const std::string& source, const std::string& target) override {
    std::wstring wide_target;
    if (const OsError error = WidePath(target, wide_target)) return error;
    const DWORD existing = GetFileAttributesW(wide_target.c_str());
    if (existing != INVALID_FILE_ATTRIBUTES &&
        (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
      return win_error::kAccessDenied;
    }
    HANDLE from = INVALID_HANDLE_VALUE;
    if (const OsError error = OpenForReading(source, from)) return error;

    // The copy is made under a fixed name beside the target and moved over it at the end;
    // a copy cut short by a crash leaves that one file, which the next copy reuses.
    const std::string staging = target + ".&&&";
    HANDLE to = INVALID_HANDLE_VALUE;
    if (const OsError error = CreateHeldEmptyFile(staging, to)) return CloseChecked(from, error);
    OsError error = CopyContent(from, to);
    if (error == 0 && !FlushFileBuffers(to)) error = LastError();
    if (error == 0) error = TakeOverTimeAndAttributes(from, to);
    error = CloseChecked(to, error);
    error = CloseChecked(from, error);
    if (error == 0) error = MoveOver(staging, target);
    if (error != 0) {
      DeleteFileAt(staging);
      return error;
    }
    return 0;
  }

  // One rename puts the new content in place, so a crash leaves old or new content; the
  // replacement was flushed before. ReplaceFileW is not used: it takes the target away
  // before it moves the replacement in, and a crash between the two loses the drawing.
  OsError Replace(const std::string& replacement, const std::string& target) override {
    bool keep_entry = false;
    if (const OsError error = MustKeepEntry(target, keep_entry)) return error;
    if (keep_entry) return RewriteInPlace(replacement, target);
    if (const OsError error = TakeOverDrawingMetadata(target, replacement)) return error;
    return MoveOver(replacement, target);
  }

  OsError Delete(const std::string& path) override { return DeleteFileAt(path); }

  OsError Attributes(const std::string& path, FileAttributes& attributes) override {
    std::wstring wide;
    if (const OsError error = WidePath(path, wide)) return error;
    const DWORD word = GetFileAttributesW(wide.c_str());
    if (word == INVALID_FILE_ATTRIBUTES) return LastError();
    attributes.read_only = (word & FILE_ATTRIBUTE_READONLY) != 0;
    return 0;
  }
};

}  // namespace

FileServices& SystemFileServices() {
  static Win32FileServices services;
  return services;
}

}  // namespace kalvoro
