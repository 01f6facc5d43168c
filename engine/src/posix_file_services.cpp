#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <cerrno>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "kalvoro/error.h"
#include "kalvoro/file_services.h"
#include "posix_error.h"
#include "posix_lease.h"

namespace kalvoro {
namespace {

constexpr std::size_t kCopyBufferSize = 256 * 1024;

OsError LastError() { return WindowsErrorFromErrno(errno); }

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Takes an open-file-description lock on the whole file, the sharing that Windows gives
// a file opened with read sharing only.
OsError LockWholeFile(int fd, short type) {
  struct flock lock {};
  lock.l_type = type;
  lock.l_whence = SEEK_SET;
  if (fcntl(fd, F_OFD_SETLK, &lock) == 0) return 0;
  if (errno == EAGAIN || errno == EACCES) return win_error::kSharingViolation;
  // A file system without locks (some network shares) can share nothing, but the file
  // may still be converted.
  if (errno == ENOLCK) return 0;
  return LastError();
}

// True when some process holds a lock on any part of the file open as `fd`.
bool HeldByAnyone(int fd) {
  struct flock lock {};
  lock.l_type = F_WRLCK;
  lock.l_whence = SEEK_SET;
  return fcntl(fd, F_OFD_GETLK, &lock) != 0 || lock.l_type != F_UNLCK;
}

// The descriptor blocks again once it is known to be a regular file.
OsError MakeBlocking(int fd) {
  return fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) == 0 ? 0 : LastError();
}

OsError CloseChecked(int fd, OsError earlier) {
  const bool closed = close(fd) == 0 || errno == EINTR;
  if (earlier != 0) return earlier;
  return closed ? 0 : LastError();
}

OsError WriteAll(int fd, const char* data, std::size_t size) {
  while (size > 0) {
    const ssize_t written = write(fd, data, size);
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (written == 0) return win_error::kDiskFull;
    data += written;
    size -= static_cast<std::size_t>(written);
  }
  return 0;
}

// Copies `from` from its start to the current position of `to`, whatever either offset is.
OsError CopyFromStart(int from, int to) {
  std::vector<char> buffer(kCopyBufferSize);
  off_t offset = 0;
  for (;;) {
    const ssize_t count = pread(from, buffer.data(), buffer.size(), offset);
    if (count < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (count == 0) return 0;
    if (const OsError error = WriteAll(to, buffer.data(), static_cast<std::size_t>(count))) return error;
    offset += count;
  }
}

// A name of the file open as `fd` that leads to its inode whatever its names now are.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Makes a rename in the folder survive a crash; file systems that cannot sync a folder
// have nothing to sync.
void SyncFolder(int folder) { fsync(folder); }

// Checks that `name` in `folder` is still the file open as `fd`, without following a link.
OsError ExpectNameOf(int folder, const std::string& name, int fd) {
  struct stat named {};
  struct stat opened {};
  if (fstat(fd, &opened) != 0) return LastError();
  if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? win_error::kSharingViolation : LastError();
  }
  return SameFile(named, opened) ? 0 : win_error::kSharingViolation;
}

// True when `name` is a folder or a file whose owner took away its own write permission:
// the user protected it, and renaming over it would still be allowed.
bool IsProtected(int folder, const std::string& name) {
  struct stat st {};
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return false;
  return S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0);
}

// Removes a file left by a pass that ended without cleaning up: only a plain file with no
// other name, that no pass holds locked, and that is still the file looked at.
OsError RemoveStale(int folder, const std::string& name) {
  struct stat st {};
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : LastError();
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return win_error::kAccessDenied;
  const int probe = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  // A file this user may not even read may belong to a pass of another user.
  if (probe < 0) return errno == ENOENT ? 0 : win_error::kSharingViolation;
  struct stat opened {};
  OsError error = 0;
  if (fstat(probe, &opened) != 0) {
    error = LastError();
  } else if (!SameFile(st, opened) || !S_ISREG(opened.st_mode) || opened.st_nlink != 1) {
    error = win_error::kAccessDenied;
  } else if (HeldByAnyone(probe)) {
    error = win_error::kSharingViolation;
  } else if ((error = ExpectNameOf(folder, name, probe)) == 0 && unlinkat(folder, name.c_str(), 0) != 0) {
    error = LastError();
  }
  return CloseChecked(probe, error);
}

constexpr char kAccessList[] = "system.posix_acl_access";

// Copies every extended attribute, access lists included, of `from` onto `to`. False when
// one of them cannot be given. An access list that `to` took from its folder's default list
// goes first, since it may grant what the drawing's own permissions do not.
bool CopyExtendedAttributes(int from, int to) {
  if (fremovexattr(to, kAccessList) != 0 && errno != ENODATA && errno != ENOTSUP) return false;
  const ssize_t length = flistxattr(from, nullptr, 0);
  if (length < 0) return errno == ENOTSUP;
  std::vector<char> names(static_cast<std::size_t>(length));
  const ssize_t listed = flistxattr(from, names.data(), names.size());
  if (listed < 0) return false;
  for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
    const char* name = names.data() + at;
    at += std::char_traits<char>::length(name) + 1;
    const ssize_t size = fgetxattr(from, name, nullptr, 0);
    if (size < 0) return false;
    std::vector<char> value(static_cast<std::size_t>(size));
    const ssize_t got = fgetxattr(from, name, value.data(), value.size());
    if (got < 0 || fsetxattr(to, name, value.data(), static_cast<std::size_t>(got), 0) != 0) return false;
  }
  return true;
}

// What the pass saw of a drawing when it opened it, to tell later whether it changed.
struct OpenedDrawing {
  struct stat file {};
  struct stat link {};
  bool through_link = false;
  bool leased = false;
};

class PosixFileServices final : public FileServices {
 public:
  OsError OpenFolder(const std::string& path, FolderHandle& folder) override {
    const int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    folder = fd;
    return 0;
  }

  OsError CloseFolder(FolderHandle folder) override { return CloseChecked(Fd(folder), 0); }

  bool ExistsAsFile(FolderHandle folder, const std::string& name) override {
    struct stat st {};
    return fstatat(Fd(folder), name.c_str(), &st, 0) == 0 && !S_ISDIR(st.st_mode);
  }

  OsError ListFiles(FolderHandle folder, std::vector<std::string>& names) override {
    // A descriptor of its own, since reading a folder moves the position of the one read.
    const int fd = openat(Fd(folder), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    DIR* const listing = fdopendir(fd);
    if (listing == nullptr) return CloseChecked(fd, LastError());
    errno = 0;
    while (const dirent* entry = readdir(listing)) {
      struct stat st {};
      const bool folder_entry = entry->d_type == DT_DIR ||
                                (entry->d_type == DT_UNKNOWN &&
                                 fstatat(Fd(folder), entry->d_name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
                                 S_ISDIR(st.st_mode));
      if (!folder_entry) names.emplace_back(entry->d_name);
      errno = 0;
    }
    const OsError error = errno != 0 ? LastError() : 0;
    closedir(listing);
    return error;
  }

  OsError OpenDrawing(FolderHandle folder, const std::string& name, FileHandle& file,
                      DrawingInfo& info) override {
    OpenedDrawing drawing;
    if (fstatat(Fd(folder), name.c_str(), &drawing.link, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
    drawing.through_link = S_ISLNK(drawing.link.st_mode);
    const int fd = openat(Fd(folder), name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      // A FIFO without a writer, or a link loop: not a drawing.
      if (errno == ENXIO || errno == ELOOP) return win_error::kAccessDenied;
      return LastError();
    }
    const OsError error = CheckOpenedDrawing(Fd(folder), name, fd, drawing);
    if (error != 0) return CloseChecked(fd, error);
    {
      const std::lock_guard lock(mutex_);
      drawings_[fd] = drawing;
    }
    file = fd;
    info.identity = IdentityOf(drawing.file);
    info.read_only = (drawing.file.st_mode & S_IWUSR) == 0;
    info.writable = faccessat(AT_FDCWD, DescriptorPath(fd).c_str(), W_OK, AT_EACCESS) == 0;
    info.through_link = drawing.through_link;
    info.other_names = drawing.file.st_nlink > 1;
    return 0;
  }

  OsError FindKeptCopy(FolderHandle folder, const std::string& name, FileHandle drawing, KeptCopy& found) override {
    struct stat kept {};
    struct stat opened {};
    found = KeptCopy::kNone;
    if (fstatat(Fd(folder), name.c_str(), &kept, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : LastError();
    if (fstat(Fd(drawing), &opened) != 0) return LastError();
    // A pass makes the copy new and gives it away only to the drawing's owner; a third user
    // of the folder could have put anything under that name.
    const bool as_made = S_ISREG(kept.st_mode) && kept.st_nlink == 1 &&
                         (kept.st_uid == geteuid() || kept.st_uid == opened.st_uid);
    found = as_made ? KeptCopy::kOwn : KeptCopy::kForeign;
    return 0;
  }

  OsError CreateNew(FolderHandle folder, const std::string& name, FileHandle& file) override {
    for (int attempt = 0; attempt < 2; ++attempt) {
      const int fd = openat(Fd(folder), name.c_str(),
                            O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0600);
      if (fd >= 0) {
        OsError error = LockWholeFile(fd, F_WRLCK);
        if (error == 0) error = MakeBlocking(fd);
        if (error != 0) {
          unlinkat(Fd(folder), name.c_str(), 0);
          return CloseChecked(fd, error);
        }
        file = fd;
        return 0;
      }
      if (errno != EEXIST) return errno == ELOOP ? win_error::kAccessDenied : LastError();
      if (const OsError error = RemoveStale(Fd(folder), name)) return error;
    }
    // Another pass made the file again between the removal and this creation.
    return win_error::kSharingViolation;
  }

  OsError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) override {
    for (;;) {
      const ssize_t n = read(Fd(file), buffer, capacity);
      if (n >= 0) {
        count = static_cast<std::size_t>(n);
        return 0;
      }
      if (errno != EINTR) return LastError();
    }
  }

  OsError Write(FileHandle file, const char* data, std::size_t size) override {
    return WriteAll(Fd(file), data, size);
  }

  OsError Size(FileHandle file, std::uint64_t& size) override {
    struct stat st {};
    if (fstat(Fd(file), &st) != 0) return LastError();
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
  }

  OsError Rewind(FileHandle file) override { return lseek(Fd(file), 0, SEEK_SET) == 0 ? 0 : LastError(); }

  OsError Identify(FileHandle file, FileIdentity& identity) override {
    struct stat st {};
    if (fstat(Fd(file), &st) != 0) return LastError();
    identity = IdentityOf(st);
    return 0;
  }

  OsError Flush(FileHandle file) override { return fsync(Fd(file)) == 0 ? 0 : LastError(); }

  OsError Close(FileHandle file) override {
    {
      const std::lock_guard lock(mutex_);
      drawings_.erase(Fd(file));
    }
    return CloseChecked(Fd(file), 0);
  }

  OsError CopyContent(FileHandle source, FileHandle copy) override {
    return CopyFromStart(Fd(source), Fd(copy));
  }

  OsError GiveBackupMetadata(FileHandle drawing, FileHandle backup) override {
    struct stat st {};
    if (fstat(Fd(drawing), &st) != 0) return LastError();
    // A copy must not become a program that runs with its owner's rights.
    mode_t mode = st.st_mode & 0777;
    // Only root may give the copy to the drawing's owner; anyone else keeps it as their own.
    if (fchown(Fd(backup), st.st_uid, st.st_gid) != 0) {
      if (errno != EPERM) return LastError();
      // In the converting user's own group, the drawing's group rights would reach other people.
      if (fchown(Fd(backup), static_cast<uid_t>(-1), st.st_gid) != 0) {
        if (errno != EPERM) return LastError();
        mode &= ~mode_t{070};
      }
    }
    // Without the drawing's access list, its group bits (the list's mask) would open the copy
    // to everyone in the group, whom the list may have limited.
    if (!CopyExtendedAttributes(Fd(drawing), Fd(backup))) mode &= ~mode_t{077};
    if (fchmod(Fd(backup), mode) != 0 && errno != EPERM) return LastError();
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(Fd(backup), times) != 0 && errno != EPERM) return LastError();
    return 0;
  }

  OsError GiveDrawingMetadata(FileHandle drawing, FileHandle replacement, ReplaceMethod& method) override {
    struct stat st {};
    if (fstat(Fd(drawing), &st) != 0) return LastError();
    method = ReplaceMethod::kRename;
    if (fchown(Fd(replacement), st.st_uid, st.st_gid) != 0) {
      if (errno != EPERM) return LastError();
      method = ReplaceMethod::kInPlace;
    }
    if (!CopyExtendedAttributes(Fd(drawing), Fd(replacement))) method = ReplaceMethod::kInPlace;
    // File systems without POSIX permissions (FAT) refuse it; their files have none to keep.
    if (fchmod(Fd(replacement), st.st_mode & 07777) != 0 && errno != EPERM) return LastError();
    return 0;
  }

  OsError GiveModificationTime(FileHandle from, FileHandle file) override {
    struct stat st {};
    if (fstat(Fd(from), &st) != 0) return LastError();
    const timespec times[2] = {{0, UTIME_OMIT}, st.st_mtim};
    return futimens(Fd(file), times) == 0 ? 0 : LastError();
  }

  OsError CheckUnchanged(FolderHandle folder, const std::string& name, FileHandle drawing) override {
    OpenedDrawing opened;
    {
      const std::lock_guard lock(mutex_);
      const auto found = drawings_.find(Fd(drawing));
      if (found == drawings_.end()) return win_error::kSharingViolation;
      opened = found->second;
    }
    struct stat now {};
    if (fstat(Fd(drawing), &now) != 0) return LastError();
    if (now.st_size != opened.file.st_size || !SameTime(now.st_mtim, opened.file.st_mtim)) {
      return win_error::kSharingViolation;
    }
    if (opened.leased && LeaseBroken(Fd(drawing))) return win_error::kSharingViolation;
    struct stat named {};
    if (fstatat(Fd(folder), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return win_error::kSharingViolation;
    if (!SameFile(named, opened.through_link ? opened.link : now)) return win_error::kSharingViolation;
    if (opened.through_link) {
      struct stat target {};
      if (fstatat(Fd(folder), name.c_str(), &target, 0) != 0 || !SameFile(target, now)) {
        return win_error::kSharingViolation;
      }
    }
    return 0;
  }

  OsError Rename(FolderHandle folder, const std::string& from, FileHandle file, const std::string& to,
                 bool replace) override {
    if (const OsError error = ExpectNameOf(Fd(folder), from, Fd(file))) return error;
    if (replace && IsProtected(Fd(folder), to)) return win_error::kAccessDenied;
    const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
    if (renameat2(Fd(folder), from.c_str(), Fd(folder), to.c_str(), flags) != 0) return LastError();
    SyncFolder(Fd(folder));
    return 0;
  }

  OsError RewriteInPlace(FileHandle replacement, FileHandle drawing, bool& changed) override {
    changed = false;
    // The pass's own write would otherwise break its lease and wait for itself.
    ReleaseLease(Fd(drawing));
    // Reopened through the descriptor, so that whatever the name now names is never written.
    const int to = open(DescriptorPath(Fd(drawing)).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (to < 0) return errno == ENXIO ? win_error::kAccessDenied : LastError();
    struct stat target {};
    struct stat opened {};
    struct stat source {};
    OsError error = 0;
    if (fstat(to, &target) != 0 || fstat(Fd(drawing), &opened) != 0 || fstat(Fd(replacement), &source) != 0) {
      error = LastError();
    } else if (!S_ISREG(target.st_mode) || !SameFile(target, opened)) {
      error = win_error::kSharingViolation;
    }
    if (error == 0) error = MakeBlocking(to);
    if (error == 0 && source.st_size > 0 && posix_fallocate(to, 0, source.st_size) == ENOSPC) {
      error = win_error::kDiskFull;
      // Reserving space never changes a byte the drawing holds, but may have lengthened it.
      struct stat now {};
      changed = fstat(to, &now) != 0 || now.st_size != target.st_size;
    }
    if (error == 0) {
      changed = true;
      error = CopyFromStart(Fd(replacement), to);
    }
    if (error == 0 && ftruncate(to, source.st_size) != 0) error = LastError();
    if (error == 0 && fsync(to) != 0) error = LastError();
    return CloseChecked(to, error);
  }

  OsError Delete(FolderHandle folder, const std::string& name, FileHandle file) override {
    if (const OsError error = ExpectNameOf(Fd(folder), name, Fd(file))) return error;
    return unlinkat(Fd(folder), name.c_str(), 0) == 0 ? 0 : LastError();
  }

 private:
  // Checks the freshly opened `fd` against what its name showed before the open, applies
  // the link rule, and takes the drawing's lock and lease.
  static OsError CheckOpenedDrawing(int folder, const std::string& name, int fd, OpenedDrawing& drawing) {
    if (fstat(fd, &drawing.file) != 0) return LastError();
    if (!S_ISREG(drawing.file.st_mode)) return win_error::kAccessDenied;
    struct stat named {};
    if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return win_error::kSharingViolation;
    // The name changed between the look and the open.
    if (!SameFile(named, drawing.link) || (!drawing.through_link && !SameFile(named, drawing.file))) {
      return win_error::kSharingViolation;
    }
    // A link that someone else planted must not lead the pass to files of a third user.
    if (drawing.through_link && drawing.link.st_uid != geteuid() && drawing.link.st_uid != drawing.file.st_uid) {
      return win_error::kAccessDenied;
    }
    if (const OsError error = MakeBlocking(fd)) return error;
    if (const OsError error = LockWholeFile(fd, F_RDLCK)) return error;
    return TakeReadLease(fd, drawing.leased);
  }

  std::mutex mutex_;
  std::map<int, OpenedDrawing> drawings_;
};

}  // namespace

FileServices& SystemFileServices() {
  static PosixFileServices services;
  return services;
}

}  // namespace kalvoro
