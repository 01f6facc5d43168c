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
#include "win32_file_identity.h"
#include "win32_path.h"
#include "win32_replace_method.h"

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

// A virus scanner, an indexer or a sync client holds a file it has just seen for a moment:
// an open or a rename that meets such a hold is tried again this many times, this many
// milliseconds apart, before its error counts.
constexpr int kRetries = 10;
constexpr DWORD kRetryWait = 25;

OsError LastError() { return static_cast<OsError>(GetLastError()); }

// The errors that another program's hold on a file gives, and that may pass.
bool MayPass(OsError error) {
  return error == ERROR_SHARING_VIOLATION || error == ERROR_ACCESS_DENIED || error == ERROR_LOCK_VIOLATION;
}

// Makes `attempt` until it succeeds, fails otherwise than by a hold that may pass, or has
// been tried again kRetries times; `retries` counts the repeated attempts.
template <typename Attempt>
OsError WithRetries(std::uint64_t& retries, Attempt attempt) {
  OsError error = attempt();
  for (int retry = 0; retry < kRetries && MayPass(error); ++retry) {
    Sleep(kRetryWait);
    ++retries;
    error = attempt();
  }
  return error;
}

OsError CloseChecked(HANDLE handle, OsError earlier) {
  const bool closed = CloseHandle(handle) != 0;
  if (earlier != 0) return earlier;
  return closed ? 0 : LastError();
}

OsError InformationOf(HANDLE handle, BY_HANDLE_FILE_INFORMATION& info) {
  return GetFileInformationByHandle(handle, &info) ? 0 : LastError();
}

bool SameState(const BY_HANDLE_FILE_INFORMATION& a, const BY_HANDLE_FILE_INFORMATION& b) {
  return a.nFileSizeHigh == b.nFileSizeHigh && a.nFileSizeLow == b.nFileSizeLow &&
         a.ftLastWriteTime.dwLowDateTime == b.ftLastWriteTime.dwLowDateTime &&
         a.ftLastWriteTime.dwHighDateTime == b.ftLastWriteTime.dwHighDateTime;
}

// Opens `path` only to look at it, whoever else holds it; `own_entry` opens a link as itself.
OsError LookAt(const std::string& path, bool own_entry, BY_HANDLE_FILE_INFORMATION& info, FileIdentity& identity) {
  std::wstring wide;
  if (const OsError error = WidePath(path, wide)) return error;
  const DWORD flags = FILE_FLAG_BACKUP_SEMANTICS | (own_entry ? FILE_FLAG_OPEN_REPARSE_POINT : 0);
  const HANDLE handle = CreateFileW(wide.c_str(), FILE_READ_ATTRIBUTES,
                                    FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                    OPEN_EXISTING, flags, nullptr);
  if (handle == INVALID_HANDLE_VALUE) return LastError();
  OsError error = InformationOf(handle, info);
  if (error == 0) error = IdentityOfHandle(handle, identity);
  return CloseChecked(handle, error);
}

OsError IdentityAt(const std::string& path, bool own_entry, FileIdentity& identity) {
  BY_HANDLE_FILE_INFORMATION info{};
  return LookAt(path, own_entry, info, identity);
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

constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Opens the file open as `held` once more, with other access and sharing, never by its name.
OsError Reopen(HANDLE held, DWORD access, DWORD sharing, HANDLE& handle) {
  handle = ReOpenFile(held, access, sharing, 0);
  return handle == INVALID_HANDLE_VALUE ? LastError() : 0;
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

// Gives `to` the attributes that `attributes` makes of those of `from`, and those of its
// times that `take` picks.
OsError TakeOverBasicInfo(HANDLE from, HANDLE to, DWORD (*attributes)(DWORD),
                          void (*take)(const FILE_BASIC_INFO&, FILE_BASIC_INFO&)) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(from, FileBasicInfo, &info, sizeof info)) return LastError();
  FILE_BASIC_INFO wanted{};
  take(info, wanted);
  wanted.FileAttributes = attributes(info.FileAttributes);
  if (wanted.FileAttributes == 0) wanted.FileAttributes = FILE_ATTRIBUTE_NORMAL;
  return SetFileInformationByHandle(to, FileBasicInfo, &wanted, sizeof wanted) ? 0 : LastError();
}

DWORD WithoutReparsePoint(DWORD attributes) { return attributes & ~static_cast<DWORD>(FILE_ATTRIBUTE_REPARSE_POINT); }

// True when the file open as `handle` has streams besides its content. A file system
// without streams (FAT) cannot tell, and has none.
bool HasOtherStreams(HANDLE handle) {
  std::vector<char> list(4096);
  for (;;) {
    if (GetFileInformationByHandleEx(handle, FileStreamInfo, list.data(), static_cast<DWORD>(list.size()))) {
      return ListsOtherStreams(list.data(), list.size());
    }
    if (GetLastError() != ERROR_MORE_DATA || list.size() >= (1u << 24)) return false;
    list.resize(list.size() * 2);
  }
}

// The security identifier of `kind` (TokenUser or TokenOwner) of this process's user.
std::vector<char> TokenSid(TOKEN_INFORMATION_CLASS kind) {
  HANDLE token = nullptr;
  if (!OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token)) return {};
  std::vector<char> buffer(256);
  DWORD length = 0;
  bool got = GetTokenInformation(token, kind, buffer.data(), static_cast<DWORD>(buffer.size()), &length);
  if (!got && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
    buffer.resize(length);
    got = GetTokenInformation(token, kind, buffer.data(), static_cast<DWORD>(buffer.size()), &length);
  }
  CloseHandle(token);
  if (!got) return {};
  const PSID sid = kind == TokenUser ? reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid
                                     : reinterpret_cast<TOKEN_OWNER*>(buffer.data())->Owner;
  const auto* bytes = static_cast<const char*>(sid);
  return std::vector<char>(bytes, bytes + GetLengthSid(sid));
}

// True when the file open as `handle` belongs to someone other than this user, whose new
// files an administrator's process may give to the Administrators group instead. A file
// system without owners (FAT) has none to lose.
bool HasForeignOwner(HANDLE handle) {
  PSID owner = nullptr;
  PSECURITY_DESCRIPTOR descriptor = nullptr;
  if (GetSecurityInfo(handle, SE_FILE_OBJECT, OWNER_SECURITY_INFORMATION, &owner, nullptr, nullptr, nullptr,
                      &descriptor) != ERROR_SUCCESS) {
    return false;
  }
  bool foreign = owner != nullptr;
  for (const TOKEN_INFORMATION_CLASS kind : {TokenUser, TokenOwner}) {
    const std::vector<char> own = TokenSid(kind);
    if (foreign && !own.empty() && EqualSid(owner, const_cast<char*>(own.data()))) foreign = false;
  }
  LocalFree(descriptor);
  return foreign;
}

// What of the drawing open as `handle` a rename over it would lose.
OsError TraitsOf(HANDLE handle, DrawingTraits& traits) {
  FILE_BASIC_INFO info{};
  if (!GetFileInformationByHandleEx(handle, FileBasicInfo, &info, sizeof info)) return LastError();
  traits.attributes = info.FileAttributes;
  traits.other_streams = HasOtherStreams(handle);
  traits.foreign_owner = HasForeignOwner(handle);
  return 0;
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
  FileIdentity identity;
  FileIdentity link;
  bool through_link = false;
  bool writable = false;      // this user may write it
  bool write_access = false;  // the handle has been opened anew for writing, for a rewrite in place
  std::string folder;  // the path of the folder it was named in
};

// An open folder: its path, and the attempts that waited out other programs' holds on its files.
struct HeldFolder {
  std::string path;
  std::uint64_t retries = 0;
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
      folders_[reinterpret_cast<FolderHandle>(handle)] = HeldFolder{path, 0};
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

  // The folder is opened as itself, not as what a junction or link there leads to.
  OsError OpenSubfolder(FolderHandle parent, const std::string& name, bool create, FolderHandle& folder) override {
    const std::string path = PathIn(parent, name);
    if (create) {
      std::wstring wide;
      if (const OsError error = WidePath(path, wide)) return error;
      if (!CreateDirectoryW(wide.c_str(), nullptr) && GetLastError() != ERROR_ALREADY_EXISTS) return LastError();
    }
    HANDLE handle = INVALID_HANDLE_VALUE;
    if (const OsError error = Open(path, FILE_READ_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE, OPEN_EXISTING,
                                   FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, handle)) {
      return error;
    }
    BY_HANDLE_FILE_INFORMATION info{};
    OsError error = InformationOf(handle, info);
    if (error == 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0) error = win_error::kAccessDenied;
    if (error == 0 && (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) error = win_error::kPathNotFound;
    if (error != 0) return CloseChecked(handle, error);
    {
      const std::lock_guard lock(mutex_);
      folders_[reinterpret_cast<FolderHandle>(handle)] = HeldFolder{path};
    }
    folder = reinterpret_cast<FolderHandle>(handle);
    return 0;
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
  // conversion over it, and CheckUnchanged finds whether anyone else moved it. The handle
  // only reads, so a program that shares the drawing with readers only can still open it;
  // RewriteInPlace opens it anew for writing when it must. A hold of another program that
  // passes within a moment is waited out. A symbolic link needs a privilege on Windows that
  // ordinary users lack, so no one can plant one leading to another user's files.
  OsError OpenDrawing(FolderHandle folder, const std::string& name, FileHandle& file, DrawingInfo& info) override {
    return OpenDrawingFor(folder, name, true, file, info);
  }

  OsError OpenDrawingToRead(FolderHandle folder, const std::string& name, FileHandle& file,
                            DrawingInfo& info) override {
    return OpenDrawingFor(folder, name, false, file, info);
  }

  // Opens the drawing, with the right to write it where `for_rewrite` asks and it allows.
  OsError OpenDrawingFor(FolderHandle folder, const std::string& name, bool for_rewrite, FileHandle& file,
                         DrawingInfo& info) {
    const std::string path = PathIn(folder, name);
    OpenedDrawing drawing;
    constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;
    constexpr DWORD kFlags = FILE_ATTRIBUTE_NORMAL | FILE_FLAG_SEQUENTIAL_SCAN;
    HANDLE handle = INVALID_HANDLE_VALUE;
    OsError error = WithRetries(RetriesOf(folder), [&] {
      return Open(path, GENERIC_READ | READ_CONTROL, kSharing, OPEN_EXISTING, kFlags, handle);
    });
    if (error != 0) return error;
    // Whether this user may write it, where the pass will: Windows checks the right before the
    // sharing, which the pass's own handle refuses to every writer.
    if (for_rewrite) {
      HANDLE probe = INVALID_HANDLE_VALUE;
      const OsError denied = Reopen(handle, FILE_WRITE_DATA, kShareAll, probe);
      if (denied == 0) CloseHandle(probe);
      drawing.writable = denied == 0 || denied == ERROR_SHARING_VIOLATION;
    }
    error = CheckRegularFile(handle, true, drawing.file);
    if (error == 0) error = IdentityOfHandle(handle, drawing.identity);
    BY_HANDLE_FILE_INFORMATION entry{};
    if (error == 0 && LookAt(path, true, entry, drawing.link) != 0) error = win_error::kSharingViolation;
    drawing.through_link = (entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    // The name changed between the open and the look.
    if (error == 0 && !drawing.through_link && drawing.identity != drawing.link) {
      error = win_error::kSharingViolation;
    }
    if (error != 0) return CloseChecked(handle, error);
    // An administrator may open a read-only file for writing, but the user protected it.
    if (drawing.file.dwFileAttributes & FILE_ATTRIBUTE_READONLY) drawing.writable = false;
    drawing.folder = FolderPath(folder);
    info.identity = drawing.identity;
    info.read_only = (drawing.file.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0;
    info.writable = drawing.writable;
    info.through_link = drawing.through_link;
    info.names = drawing.file.nNumberOfLinks;
    file = Register(handle, drawing);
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

  OsError Truncate(FileHandle file) override {
    if (const OsError error = Rewind(file)) return error;
    return SetEndOfFile(Native(file)) ? 0 : LastError();
  }

  OsError Identify(FileHandle file, FileIdentity& identity) override {
    return IdentityOfHandle(Native(file), identity);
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
    return TakeOverBasicInfo(Native(drawing), Native(backup), WithoutReparsePoint,
                             [](const FILE_BASIC_INFO& from, FILE_BASIC_INFO& to) { to.LastWriteTime = from.LastWriteTime; });
  }

  OsError GiveCopyRights(FileHandle drawing, FileHandle copy) override {
    CopyAccessList(Native(drawing), Native(copy));
    return TakeOverBasicInfo(Native(drawing), Native(copy), ConvertedAttributes,
                             [](const FILE_BASIC_INFO&, FILE_BASIC_INFO&) {});
  }

  // A rename would give the drawing the new file's creation time, attributes and access
  // list; the replacement takes the drawing's, with the archive bit set, or is written in
  // place when it cannot, or when the drawing has what no new file of this user can take.
  OsError GiveDrawingMetadata(FileHandle drawing, FileHandle replacement, ReplaceMethod& method) override {
    DrawingTraits traits;
    if (const OsError error = TraitsOf(Native(drawing), traits)) return error;
    const bool carried = CopyAccessList(Native(drawing), Native(replacement)) && !RenameLosesMetadata(traits);
    method = carried ? ReplaceMethod::kRename : ReplaceMethod::kInPlace;
    return TakeOverBasicInfo(Native(drawing), Native(replacement), ConvertedAttributes,
                             [](const FILE_BASIC_INFO& from, FILE_BASIC_INFO& to) { to.CreationTime = from.CreationTime; });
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
    FileIdentity entry;
    if (IdentityAt(path, true, entry) != 0) return win_error::kSharingViolation;
    if (entry != (opened.through_link ? opened.link : opened.identity)) return win_error::kSharingViolation;
    if (opened.through_link) {
      FileIdentity target;
      if (IdentityAt(path, false, target) != 0 || target != opened.identity) return win_error::kSharingViolation;
    }
    return 0;
  }

  // A rename over a file fails while any program holds it without delete sharing, as a
  // reader that shares it with readers only does; an open for deleting meets every such hold.
  OsError CheckRenameOver(FolderHandle folder, const std::string& name, FileHandle) override {
    const std::string path = PathIn(folder, name);
    HANDLE probe = INVALID_HANDLE_VALUE;
    const OsError error = WithRetries(RetriesOf(folder), [&] {
      const OsError opened = Open(path, DELETE, kShareAll, OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, probe);
      // A user without the right to delete the file may still rename over it by the folder's
      // rights; the rename itself tells.
      return opened == ERROR_ACCESS_DENIED ? 0 : opened;
    });
    if (error != 0) return error;
    return probe == INVALID_HANDLE_VALUE ? 0 : CloseChecked(probe, 0);
  }

  std::uint64_t Retries(FolderHandle folder) override {
    const std::lock_guard lock(mutex_);
    const auto found = folders_.find(folder);
    return found == folders_.end() ? 0 : found->second.retries;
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
    OsError error = WithRetries(RetriesOf(folder), [&] {
      OsError attempt = RenameHeld(Native(file), target, replace);
      // Windows before 10 refuses to rename over a file that is open at all, delete sharing or
      // not; the pass gives up its own hold on the drawing, which it checked unchanged just before.
      if (attempt == ERROR_ACCESS_DENIED && replace && ReleaseDrawingNamed(PathIn(folder, to))) {
        attempt = RenameHeld(Native(file), target, replace);
      }
      return attempt;
    });
    // One name for a taken name on every system.
    if (error == ERROR_ALREADY_EXISTS) return win_error::kFileExists;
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
    FileIdentity identity;
    if (const OsError error = LookAt(PathIn(folder, name), true, kept, identity)) {
      return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND ? 0 : error;
    }
    const DWORD not_plain = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT;
    found = (kept.dwFileAttributes & not_plain) == 0 && kept.nNumberOfLinks == 1 ? KeptCopy::kOwn : KeptCopy::kForeign;
    return 0;
  }

  OsError RewriteInPlace(FileHandle replacement, FileHandle drawing, bool& changed) override {
    changed = false;
    if (const OsError error = OpenForWriting(drawing)) return error;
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
    if (const OsError error = TakeOverBasicInfo(to, to, ConvertedAttributes, [](const FILE_BASIC_INFO&, FILE_BASIC_INFO&) {})) {
      return error;
    }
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
  OsError ForetellReplaceMethod(FolderHandle, FileHandle drawing, ReplaceMethod& method) override {
    DrawingTraits traits;
    if (const OsError error = TraitsOf(Native(drawing), traits)) return error;
    method = RenameLosesMetadata(traits) ? ReplaceMethod::kInPlace : ReplaceMethod::kRename;
    return 0;
  }


 private:
  std::string FolderPath(FolderHandle folder) {
    const std::lock_guard lock(mutex_);
    const auto found = folders_.find(folder);
    return found == folders_.end() ? std::string(".") : found->second.path;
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
    FileIdentity held;
    FileIdentity reopened;
    OsError error = IdentityOfHandle(Native(file), held);
    if (error == 0) error = IdentityOfHandle(deleting, reopened);
    if (error == 0 && held != reopened) error = win_error::kSharingViolation;
    if (error == 0) error = DeleteHeld(deleting);
    return CloseChecked(deleting, error);
  }

  // Gives the held drawing a handle that may write it, opened anew through the one that reads
  // it: that one shares the drawing with no writer, not even the pass's own. Another program
  // could open the drawing for writing in the moment between the two handles, so its state
  // is compared with what the pass saw when it opened it.
  OsError OpenForWriting(FileHandle drawing) {
    HANDLE reading = INVALID_HANDLE_VALUE;
    OpenedDrawing opened;
    {
      const std::lock_guard lock(mutex_);
      const auto found = files_.find(drawing);
      if (found == files_.end() || !found->second.drawing) return win_error::kAccessDenied;
      opened = *found->second.drawing;
      reading = found->second.handle;
    }
    if (!opened.writable) return win_error::kAccessDenied;
    if (opened.write_access) return 0;
    HANDLE keeper = INVALID_HANDLE_VALUE;
    if (const OsError error = Reopen(reading, FILE_READ_ATTRIBUTES, kShareAll, keeper)) return error;
    constexpr DWORD kSharing = FILE_SHARE_READ | FILE_SHARE_DELETE;
    constexpr DWORD kReading = GENERIC_READ | READ_CONTROL;
    HANDLE writing = INVALID_HANDLE_VALUE;
    CloseHandle(reading);
    OsError error = Reopen(keeper, kReading | GENERIC_WRITE | FILE_WRITE_ATTRIBUTES, kSharing, writing);
    // Without a writing handle the pass keeps reading the drawing as before.
    HANDLE held = writing;
    if (error != 0 && Reopen(keeper, kReading, kSharing, held) != 0) held = keeper;
    if (held != keeper) CloseHandle(keeper);
    BY_HANDLE_FILE_INFORMATION now{};
    if (error == 0) error = InformationOf(writing, now);
    if (error == 0 && !SameState(now, opened.file)) error = win_error::kSharingViolation;
    const std::lock_guard lock(mutex_);
    OpenFile& open = files_[drawing];
    open.handle = held;
    open.drawing->write_access = writing != INVALID_HANDLE_VALUE;
    return error;
  }

  OsError ExpectNameOf(FolderHandle folder, const std::string& name, FileHandle file) {
    FileIdentity named;
    FileIdentity held;
    if (const OsError error = IdentityOfHandle(Native(file), held)) return error;
    if (const OsError error = IdentityAt(PathIn(folder, name), true, named)) {
      return error == ERROR_FILE_NOT_FOUND ? win_error::kSharingViolation : error;
    }
    return named == held ? 0 : win_error::kSharingViolation;
  }

  // The Windows handle of an open file, or of an open folder, which the pass also identifies.
  HANDLE Native(FileHandle file) {
    const std::lock_guard lock(mutex_);
    if (folders_.contains(file)) return FolderNative(file);
    const auto found = files_.find(file);
    return found == files_.end() ? INVALID_HANDLE_VALUE : found->second.handle;
  }

  static HANDLE FolderNative(FolderHandle folder) { return reinterpret_cast<HANDLE>(folder); }

  // The count of retries of the pass that holds `folder`; only that pass's thread changes it.
  std::uint64_t& RetriesOf(FolderHandle folder) {
    const std::lock_guard lock(mutex_);
    return folders_[folder].retries;
  }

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
    FileIdentity named;
    if (IdentityAt(path, true, named) != 0) return false;
    HANDLE handle = INVALID_HANDLE_VALUE;
    {
      const std::lock_guard lock(mutex_);
      for (auto& [number, open] : files_) {
        if (open.drawing && open.handle != INVALID_HANDLE_VALUE && open.drawing->identity == named) {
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
  std::map<FolderHandle, HeldFolder> folders_;
  std::map<FileHandle, OpenFile> files_;
  FileHandle next_file_ = 1;
};

}  // namespace

FileServices& SystemFileServices() {
  static Win32FileServices services;
  return services;
}

}  // namespace kalvoro
