#include <windows.h>

#include <aclapi.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "kalvoro/error.h"
#include "kalvoro/file_services.h"
#include "win32_path.h"

namespace kalvoro {
namespace {

constexpr std::size_t kCopyBufferSize = 256 * 1024;
// ReadFile and WriteFile take a 32-bit count; larger requests go in pieces of this size.
constexpr std::size_t kLargestTransfer = 1u << 30;
// The rename request of SetFileInformationByHandle, whose first member is the flags word of
// the extended form and, in its lowest byte, the replace switch of the plain form.
constexpr DWORD kRenameReplaceIfExists = 0x1;
constexpr DWORD kRenamePosixSemantics = 0x2;
constexpr auto kFileRenameInfoEx = static_cast<FILE_INFO_BY_HANDLE_CLASS>(22);

OsError LastError() { return static_cast<OsError>(GetLastError()); }


OsError CloseChecked(HANDLE handle, OsError earlier) {
  const bool closed = CloseHandle(handle) != 0;
  if (earlier != 0) return earlier;
  return closed ? 0 : LastError();
}

OsError InformationOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(handle, &info) ? 0 : LastError();
}

FileIdentity IdentityOf(const BY_HANDLE_FILE_INFORMATION& info) {
  return {info.dwVolumeSerialNumber, (std::uint64_t{info.nFileIndexHigh} << 32) | info.nFileIndexLow};
}

bool SameState(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
         a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime &&
         a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime;
}

// Opens `path` only to look at it, whoever else holds it; `own_entry` opens a link as itself.
OsError LookAt(const std::string& path, bool own_entry, BY_HANDLE_FILE_INFORMATION& info) {
  std::wstring wide;
  if (const OsError error = WidePath(path, wide)) return error;
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (own_entry ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  return CloseChecked(handle, InformationOf(handle, info));
}

// Gives only a file on a disk back: a directory, a device such as CON or a pipe is no drawing,
// and a reparse point is only taken when `allow_reparse_point` says so.
OsError CheckRegularFile(HANDLE handle, bool allow_reparse_point, BY_HANDLE_FILE_INFORMATION& info) {
  if (GetFileType(handle) != FILE_TYPE_DISK) return win_error::kAccessDenied;
  if (const OsError error = InformationOf(handle, info)) return error;
  if (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) return win_error::kAccessDenied;
  if (!allow_reparse_point && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
    return win_error::kAccessDenied;
  }
  return 0;
}

OsError Open(const std::string& path, DWORD access, DWORD sharing, DWORD disposition, DWORD flags, HANDLE& handle) {
  std::wstring wide;
  if (const OsError error = WidePath(path, wide)) return error;
  handle = CreateFileW(wide.c_str(), access, sharing, nullptr, disposition, flags, nullptr);
  return handle == INVALID_HANDLE_VALUE ? LastError() : 0;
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

// Copies `from` from its start to the current position of `to`, whatever the offset of `from`,
// until `stopped` (when given) says otherwise.
OsError CopyFromStart(HANDLE from, HANDLE to, const StopCheck& stopped = {}) {
  std::vector<char> buffer(kCopyBufferSize);
  std::uint64_t offset = 0;
  for (;;) {
    if (stopped && stopped()) return win_error::kOperationAborted;
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    DWORD count = 0;
    if (!ReadFile(from, buffer.data(), static_cast<DWORD>(buffer.size()), &count, &at)) {
      if (GetLastError() == ERROR_HANDLE_EOF) return 0;
      return LastError();
    }
    if (count == 0) return 0;
    if (const OsError error = WriteAll(to, buffer.data(), count)) return error;
    offset += count;
  }
}

OsError SetLength(HANDLE handle, std::uint64_t length) {
  LARGE_INTEGER position{};
  position.QuadPart = static_cast<LONGLONG>(length);
  if (!SetFilePointerEx(handle, position, nullptr, FILE_BEGIN) || !SetEndOfFile(handle)) return LastError();
  return 0;
}

// Gives `to` the access list of `from`. False when `from` has one that `to` could not take;
// a file system without access lists (FAT) has none to keep.
bool CopyAccessList(HANDLE from, HANDLE to) {
  PACL access_list = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &access_list, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return true;
  }
  SECURITY_DESCRIPTOR_CONTROL control = 0;
  DWORD revision = 0;
  const bool protected_list = GetSecurityDescriptorControl(descriptor, &control, &revision) &&
                              (control & SE_DACL_PROTECTED) != 0;
  const SECURITY_INFORMATION what =
      DACL_SECURITY_INFORMATION |
      (protected_list ? PROTECTED_DACL_SECURITY_INFORMATION : UNPROTECTED_DACL_SECURITY_INFORMATION);
  const bool given = SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, access_list, nullptr) ==
                     ERROR_SUCCESS;
  LocalFree(descriptor);
  return given;
}

// Gives `to` the attributes of `from` and those of its times that `take` picks.
OsError TakeOverBasicInfo(HANDLE from, HANDLE to, void (*take)(const FILE_BASIC_INFO&, FILE_BASIC_INFO&)) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(from, FileBasicInfo, &info, sizeof info)) return LastError();
  FILE_BASIC_INFO wanted{};
  take(info, wanted);
  wanted.FileAttributes = info.FileAttributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT);
  if (wanted.FileAttributes == 0) wanted.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(to, FileBasicInfo, &wanted, sizeof wanted) ? 0 : LastError();
}

// Renames the file open as `handle` to `target`: the held file itself moves, whatever its
// name now is. The extended form also replaces a drawing that this pass still holds open.
OsError RenameHeld(HANDLE handle, const std::wstring& target, bool replace) {
  const std::size_t bytes = sizeof(FILE_RENAME_INFO) + target.size() * sizeof(wchar_t);
  std::vector<char> storage(bytes, 0);
  auto* request = reinterpret_cast<FILE_RENAME_INFO*>(storage.data());
  request->RootDirectory = nullptr;
  request->FileNameLength = static_cast<DWORD>(target.size() * sizeof(wchar_t));
  std::copy(target.begin(), target.end(), request->FileName);
  DWORD flags = (replace ? kRenameReplaceIfExists : 0) | kRenamePosixSemantics;
  std::memcpy(storage.data(), &flags, sizeof flags);
  if (SetFileInformationByHandle(handle, kFileRenameInfoEx, request, static_cast<DWORD>(bytes))) return 0;
  const OsError error = LastError();
  if (error != ERROR_INVALID_PARAMETER && error != ERROR_NOT_SUPPORTED && error != ERROR_INVALID_FUNCTION) {
    return error;
  }
  flags = replace ? kRenameReplaceIfExists : 0;
  std::memcpy(storage.data(), &flags, sizeof flags);
  return SetFileInformationByHandle(handle, FileRenameInfo, request, static_cast<DWORD>(bytes)) ? 0 : LastError();
}

OsError DeleteHeld(HANDLE handle) {
  FILE_DISPOSITION_INFO disposition{};
  disposition.DeleteFile = TRUE;
  return SetFileInformationByHandle(handle, FileDispositionInfo, &disposition, sizeof disposition) ? 0
                                                                                                  : LastError();
}

// Removes a file left by a pass that ended without cleaning up: only a plain file with one
// name that no pass holds, which opening it shared with nobody proves. Without `remove`,
// only tells whether it would.
OsError RemoveStale(const std::string& path, bool remove = true) {
  HANDLE probe = INVALID_HANDLE_VALUE;
  if (const OsError error = Open(path, GENERIC_READ | DELETE, 0, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, probe)) {
    return error == ERROR_FILE_NOT_FOUND ? 0 : error;
  }
  BY_HANDLE_FILE_INFORMATION info{};
  OsError error = CheckRegularFile(probe, false, info);
  if (error == 0 && info.nNumberOfLinks != 1) error = win_error::kAccessDenied;
  if (error == 0 && remove) error = DeleteHeld(probe);
  return CloseChecked(probe, error);
}

// What the pass saw of a drawing when it opened it, to tell later whether it changed.
struct OpenedDrawing {
  BY_HANDLE_FILE_INFORMATION file{};
  FileIdentity link;
  bool through_link = false;
  bool writable = false;
  std::string folder;  // the path of the folder it was named in
};

class Win32FileServices final : public FileServices {
 public:
  // The folder is held without delete sharing, so nobody can rename or remove it, nor a
  // folder above it, while the pass names its files by the folder's path.
  OsError OpenFolder(const std::string& path, FolderHandle& folder) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (const OsError error = Open(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS, handle)) {
      return error;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    OsError error = InformationOf(handle, info);
    if (error == 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) error = win_error::kPathNotFound;
    if (error != 0) return CloseChecked(handle, error);
    {
      const std::lock_guard lock(mutex_);
      folders_[reinterpret_cast<FolderHandle>(handle)] = path;
    }
    folder = reinterpret_cast<FolderHandle>(handle);
    return 0;
  }

  OsError CloseFolder(FolderHandle folder) override {
    {
      const std::lock_guard lock(mutex_);
      folders_.erase(folder);
    }
    return CloseChecked(FolderNative(folder), 0);
  }

  bool ExistsAsFile(FolderHandle folder, const std::string& name) override {
    std::wstring wide;
    if (WidePath(PathIn(folder, name), wide) != 0) return false;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) == 0;
  }

  OsError ListFiles(FolderHandle folder, std::vector<std::string>& names) override {
    std::wstring pattern;
    if (const OsError error = WidePath(PathIn(folder, "*"), pattern)) return error;
    WIN32_FIND_DATAW found{};
    const HANDLE search = FindFirstFileW(pattern.c_str(), &found);
    if (search == INVALID_HANDLE_VALUE) {
      const DWORD error = GetLastError();
      return error == ERROR_FILE_NOT_FOUND ? 0 : static_cast<OsError>(error);
    }
    do {
      if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) continue;
      const int size = WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, nullptr, 0, nullptr, nullptr);
      if (size <= 0) continue;
      std::string name(static_cast<std::size_t>(size), '\0');
      WideCharToMultiByte(CP_UTF8, 0, found.cFileName, -1, name.data(), size, nullptr, nullptr);
      name.resize(static_cast<std::size_t>(size - 1));
      names.push_back(std::move(name));
    } while (FindNextFileW(search, &found));
    const DWORD error = GetLastError();
    FindClose(search);
    return error == ERROR_NO_MORE_FILES ? 0 : static_cast<OsError>(error);
  }

  // Others may read the drawing but not write it; delete sharing lets this pass rename its
  // conversion over it, and CheckUnchanged finds whether anyone else moved it. Writing access
  // is taken where the drawing allows it, since a rewrite in place cannot open it again past
  // its own read-only sharing. A symbolic link needs a privilege on Windows that ordinary users
  // lack, so no one can plant one leading to another user's files.
  OsError OpenDrawing(FolderHandle folder, const std::string& name, FileHandle& file, DrawingInfo& info) override {
    const std::string path = PathIn(folder, name);
    OpenedDrawing drawing;
    constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;
    constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
    HANDLE handle = INVALID_HANDLE_VALUE;
    OsError error = Open(path, GENERIC_READ | GENERIC_WRITE | READ_CONTROL, kSharing, OPEN_EXISTING, kFlags, handle);
    drawing.writable = error == 0;
    if (error == ERROR_ACCESS_DENIED) {
      error = Open(path, GENERIC_READ | READ_CONTROL, kSharing, OPEN_EXISTING, kFlags, handle);
    }
    if (error != 0) return error;
    error = CheckRegularFile(handle, true, drawing.file);
    BY_HANDLE_FILE_INFORMATION entry{};
    if (error == 0 && LookAt(path, true, entry) != 0) error = win_error::kSharingViolation;
    drawing.through_link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    drawing.link = IdentityOf(entry);
    // The name changed between the open and the look.
    if (error == 0 && !drawing.through_link && IdentityOf(drawing.file) != drawing.link) {
      error = win_error::kSharingViolation;
    }
    if (error != 0) return CloseChecked(handle, error);
    // An administrator may open a read-only file for writing, but the user protected it.
    if (drawing.file.dwFileAttributes & FILE_ATTRIBUTE_READONLY) drawing.writable = false;
    drawing.folder = FolderPath(folder);
    file = Register(handle, drawing);
    info.identity = IdentityOf(drawing.file);
    info.read_only = (drawing.file.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.writable = drawing.writable;
    info.through_link = drawing.through_link;
    info.names = drawing.file.nNumberOfLinks;
    return 0;
  }

  // A drawing's backup and working files stay in the folder it was named in, even when the
  // name is a link into another folder.
  OsError OpenFileFolder(FileHandle drawing, FolderHandle& folder, std::string& path) override {
    {
      const std::lock_guard lock(mutex_);
      const auto found = files_.find(drawing);
      if (found == files_.end() || !found->second.drawing) return ERROR_INVALID_HANDLE;
      path = found->second.drawing->folder;
    }
    return OpenFolder(path, folder);
  }

  // Shared with nobody, so a second pass in the folder meets the sharing conflict (32).
  OsError CreateNew(FolderHandle folder, const std::string& name, FileHandle& file) override {
    const std::string path = PathIn(folder, name);
    for (int attempt = 0; attempt < 2; ++attempt) {
      HANDLE handle = INVALID_HANDLE_VALUE;
      const OsError error = Open(path, GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, 0, CREATE_NEW,
                                 FILE_ATTRIBUTE_NORMAL | FILE_FLAG_OPEN_REPARSE_POINT, handle);
      if (error == 0) {
        // A device name such as NUL opens the device, whatever the folder.
        BY_HANDLE_FILE_INFORMATION info{};
        if (const OsError check = CheckRegularFile(handle, false, info)) return CloseChecked(handle, check);
        file = Register(handle, std::nullopt);
        return 0;
      }
      if (error != ERROR_FILE_EXISTS && error != ERROR_ALREADY_EXISTS) return error;
      if (const OsError removal = RemoveStale(path)) return removal;
    }
    // Another pass made the file again between the removal and this creation.
    return win_error::kSharingViolation;
  }

  // CreateNew never reports a stale file of another user here, so nobody asks.
  OsError OwnerOf(FolderHandle, const std::string&, std::string&) override { return ERROR_NOT_SUPPORTED; }

  OsError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) override {
    return ReadSome(Native(file), buffer, capacity, count);
  }

  OsError Write(FileHandle file, const char* data, std::size_t size) override {
    return WriteAll(Native(file), data, size);
  }

  OsError Size(FileHandle file, std::uint64_t& size) override {
    LARGE_INTEGER length{};
    if (!GetFileSizeEx(Native(file), &length)) return LastError();
    size = static_cast<std::uint64_t>(length.QuadPart);
    return 0;
  }

  OsError Rewind(FileHandle file) override {
    return SetFilePointerEx(Native(file), LARGE_INTEGER{}, nullptr, FILE_BEGIN) ? 0 : LastError();
  }

  OsError Identify(FileHandle file, FileIdentity& identity) override {
    BY_HANDLE_FILE_INFORMATION info{};
    if (const OsError error = InformationOf(Native(file), info)) return error;
    identity = IdentityOf(info);
    return 0;
  }

  OsError Flush(FileHandle file) override { return FlushFileBuffers(Native(file)) ? 0 : LastError(); }

  OsError Close(FileHandle file) override {
    HANDLE handle = INVALID_HANDLE_VALUE;
    {
      const std::lock_guard lock(mutex_);
      const auto found = files_.find(file);
      if (found == files_.end()) return ERROR_INVALID_HANDLE;
      handle = found->second.handle;
      files_.erase(found);
    }
    // A drawing given up for the rename over it has nothing left to close.
    return handle == INVALID_HANDLE_VALUE ? 0 : CloseChecked(handle, 0);
  }

  OsError CopyContent(FileHandle source, FileHandle copy, const StopCheck& stopped) override {
    return CopyFromStart(Native(source), Native(copy), stopped);
  }

  // The last-write time and attributes, as CopyFileW gives them, and the access list.
  OsError GiveBackupMetadata(FileHandle drawing, FileHandle backup) override {
    CopyAccessList(Native(drawing), Native(backup));
    return TakeOverBasicInfo(Native(drawing), Native(backup), [](const FILE_BASIC_INFO& from, FILE_BASIC_INFO& to) {
      to.LastWriteTime = from.LastWriteTime;
    });
  }

  // A rename would give the drawing the new file's creation time, attributes and access
  // list; the replacement takes the drawing's, or is written in place when it cannot.
  OsError GiveDrawingMetadata(FileHandle drawing, FileHandle replacement, ReplaceMethod& method) override {
    method = CopyAccessList(Native(drawing), Native(replacement)) ? ReplaceMethod::kRename : ReplaceMethod::kInPlace;
    return TakeOverBasicInfo(Native(drawing), Native(replacement),
                             [](const FILE_BASIC_INFO& from, FILE_BASIC_INFO& to) {
                               to.CreationTime = from.CreationTime;
                             });
  }

  OsError GiveModificationTime(FileHandle from, FileHandle file) override {
    FILETIME written{};
    if (!GetFileTime(Native(from), nullptr, nullptr, &written)) return LastError();
    return SetFileTime(Native(file), nullptr, nullptr, &written) ? 0 : LastError();
  }

  // Nobody else can write the drawing past its sharing, so its size and time change only
  // through programs that opened it before; the name may still have been moved.
  OsError CheckUnchanged(FolderHandle folder, const std::string& name, FileHandle drawing) override {
    OpenedDrawing opened;
    {
      const std::lock_guard lock(mutex_);
      const auto found = files_.find(drawing);
      if (found == files_.end() || !found->second.drawing) return win_error::kSharingViolation;
      opened = *found->second.drawing;
    }
    BY_HANDLE_FILE_INFORMATION now{};
    if (const OsError error = InformationOf(Native(drawing), now)) return error;
    if (!SameState(now, opened.file)) return win_error::kSharingViolation;
    const std::string path = PathIn(folder, name);
    BY_HANDLE_FILE_INFORMATION entry{};
    if (LookAt(path, true, entry) != 0) return win_error::kSharingViolation;
    if (IdentityOf(entry) != (opened.through_link ? opened.link : IdentityOf(now))) {
      return win_error::kSharingViolation;
    }
    if (opened.through_link) {
      BY_HANDLE_FILE_INFORMATION target{};
      if (LookAt(path, false, target) != 0 || IdentityOf(target) != IdentityOf(now)) {
        return win_error::kSharingViolation;
      }
    }
    return 0;
  }

  // The held file itself is renamed, so `from` cannot have been swapped for another file.
  OsError Rename(FolderHandle folder, const std::string& from, FileHandle file, const std::string& to,
                 bool replace) override {
    if (const OsError error = ExpectNameOf(folder, from, file)) return error;
    std::wstring target;
    if (const OsError error = WidePath(PathIn(folder, to), target)) return error;
    if (replace) {
      const DWORD existing = GetFileAttributesW(target.c_str());
      if (existing != INVALID_FILE_ATTRIBUTES &&
          (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0) {
        return win_error::kAccessDenied;
      }
    }
    OsError error = RenameHeld(Native(file), target, replace);
    // Windows before 10 refuses to rename over a file that is open at all, delete sharing or
    // not; the pass gives up its own hold on the drawing, which it checked unchanged just before.
    if (error == ERROR_ACCESS_DENIED && replace && ReleaseDrawingNamed(PathIn(folder, to))) {
      error = RenameHeld(Native(file), target, replace);
    }
    if (error != 0) return error;
    // The journal of NTFS holds the rename; flushing the file forces it onto the disk.
    FlushFileBuffers(Native(file));
    return 0;
  }

  // Written through the drawing's own handle, never by name; space for a longer content is
  // reserved first, so that a full disk is found before the first byte of the drawing changes.
  // Owners are not compared: the folder's access rules decide who may create files in it.
  OsError FindKeptCopy(FolderHandle folder, const std::string& name, FileHandle, KeptCopy& found) override {
    found = KeptCopy::kNone;
    BY_HANDLE_FILE_INFORMATION kept{};
    if (const OsError error = LookAt(PathIn(folder, name), true, kept)) {
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
    }
    const DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    found = (kept.dwFileAttributes & not_plain) == 0 && kept.nNumberOfLinks == 1 ? KeptCopy::kOwn : KeptCopy::kForeign;
    return 0;
  }

  OsError RewriteInPlace(FileHandle replacement, FileHandle drawing, bool& changed) override {
    changed = false;
    bool writable = false;
    {
      const std::lock_guard lock(mutex_);
      const auto found = files_.find(drawing);
      writable = found != files_.end() && found->second.drawing && found->second.drawing->writable;
    }
    if (!writable) return win_error::kAccessDenied;
    const HANDLE to = Native(drawing);
    std::uint64_t new_size = 0;
    std::uint64_t old_size = 0;
    if (const OsError error = Size(replacement, new_size)) return error;
    if (const OsError error = Size(drawing, old_size)) return error;
    // A length that could not be set is the old one: a full disk is found before a byte changes.
    if (new_size > old_size) {
      if (const OsError error = SetLength(to, new_size)) return error;
    }
    changed = true;
    LARGE_INTEGER start{};
    if (!SetFilePointerEx(to, start, nullptr, FILE_BEGIN)) return LastError();
    if (const OsError error = CopyFromStart(Native(replacement), to)) return error;
    if (const OsError error = SetLength(to, new_size)) return error;
    return FlushFileBuffers(to) ? 0 : LastError();
  }

  // The held file itself is removed, once its name is known to still be its own.
  OsError Delete(FolderHandle folder, const std::string& name, FileHandle file) override {
    if (const OsError error = ExpectNameOf(folder, name, file)) return error;
    const OsError error = DeleteHeld(Native(file));
    return error == win_error::kAccessDenied ? DeleteThroughNewHandle(folder, name, file) : error;
  }

  // Whether the folder lets the user create files shows only in the creation itself; what
  // lies under the name shows beforehand.
  OsError ForetellWrite(FolderHandle folder, const std::string& name, bool replace) override {
    const std::string path = PathIn(folder, name);
    if (!replace) return RemoveStale(path, false);
    std::wstring target;
    if (const OsError error = WidePath(path, target)) return error;
    const DWORD existing = GetFileAttributesW(target.c_str());
    const bool refused = existing != INVALID_FILE_ATTRIBUTES &&
                         (existing & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_READONLY)) != 0;
    return refused ? win_error::kAccessDenied : 0;
  }

  // The replacement is the user's own, made with WRITE_DAC, so it always takes the access list.
  OsError ForetellReplaceMethod(FolderHandle, FileHandle, ReplaceMethod& method) override {
    method = ReplaceMethod::kRename;
    return 0;
  }


 private:
  std::string FolderPath(FolderHandle folder) {
    const std::lock_guard lock(mutex_);
    const auto found = folders_.find(folder);
    return found == folders_.end() ? std::string(".") : found->second;
  }

  std::string PathIn(FolderHandle folder, const std::string& name) { return FolderPath(folder) + "\\" + name; }

  // A file opened as a drawing (a kept copy written back, say) is held without the right to
  // delete it: the name is opened once more with that right, sharing what the held handle
  // uses, and removed only when it is still the held file.
  OsError DeleteThroughNewHandle(FolderHandle folder, const std::string& name, FileHandle file) {
    HANDLE deleting = INVALID_HANDLE_VALUE;
    constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
    if (const OsError error =
            Open(PathIn(folder, name), DELETE | FILE_READ_ATTRIBUTES, kSharing, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT,
                 deleting)) {
      return error;
    }
    BY_HANDLE_FILE_INFORMATION held{};
    BY_HANDLE_FILE_INFORMATION reopened{};
    OsError error = InformationOf(Native(file), held);
    if (error == 0) error = InformationOf(deleting, reopened);
    if (error == 0 && IdentityOf(held) != IdentityOf(reopened)) error = win_error::kSharingViolation;
    if (error == 0) error = DeleteHeld(deleting);
    return CloseChecked(deleting, error);
  }

  OsError ExpectNameOf(FolderHandle folder, const std::string& name, FileHandle file) {
    BY_HANDLE_FILE_INFORMATION named{};
    BY_HANDLE_FILE_INFORMATION held{};
    if (const OsError error = InformationOf(Native(file), held)) return error;
    if (const OsError error = LookAt(PathIn(folder, name), true, named)) {
      return error == ERROR_FILE_NOT_FOUND ? win_error::kSharingViolation : error;
    }
    return IdentityOf(named) == IdentityOf(held) ? 0 : win_error::kSharingViolation;
  }

  // The Windows handle of an open file, or of an open folder, which the pass also identifies.
  HANDLE Native(FileHandle file) {
    const std::lock_guard lock(mutex_);
    if (folders_.contains(file)) return FolderNative(file);
    const auto found = files_.find(file);
    return found == files_.end() ? INVALID_HANDLE_VALUE : found->second.handle;
  }

  static HANDLE FolderNative(FolderHandle folder) { return reinterpret_cast<HANDLE>(folder); }

  // Open files are numbered by the services, so that a handle given up early can never be
  // confused with a later one that Windows gives the same value. The numbers are odd, and
  // folder handles, which Windows gives as multiples of four, never equal them.
  FileHandle Register(HANDLE handle, std::optional<OpenedDrawing> drawing) {
    const std::lock_guard lock(mutex_);
    const FileHandle file = next_file_;
    next_file_ += 2;
    files_[file] = {handle, std::move(drawing)};
    return file;
  }

  // Closes the held drawing that `path` names; false when this process holds none there.
  bool ReleaseDrawingNamed(const std::string& path) {
    BY_HANDLE_FILE_INFORMATION named{};
    if (LookAt(path, true, named) != 0) return false;
    HANDLE handle = INVALID_HANDLE_VALUE;
    {
      const std::lock_guard lock(mutex_);
      for (auto& [number, open] : files_) {
        if (open.drawing && open.handle != INVALID_HANDLE_VALUE && IdentityOf(open.drawing->file) == IdentityOf(named)) {
          handle = std::exchange(open.handle, INVALID_HANDLE_VALUE);
          break;
        }
      }
    }
    return handle != INVALID_HANDLE_VALUE && CloseHandle(handle);
  }

  struct OpenFile {
    HANDLE handle = INVALID_HANDLE_VALUE;
    std::optional<OpenedDrawing> drawing;
  };

  std::mutex mutex_;
  std::map<FolderHandle, std::string> folders_;
  std::map<FileHandle, OpenFile> files_;
  FileHandle next_file_ = 1;
};

}  // namespace

FileServices& SystemFileServices() {
  static Win32FileServices services;
  return services;
}

}  // namespace kalvoro
