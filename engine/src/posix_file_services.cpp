#include <dirent.h>
#include <fcntl.h>
#include <pwd.h>
#include <sys/sysmacros.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "kalvoro/error.h"
#include "kalvoro/file_services.h"
#include "posix_error.h"
#include "posix_file_services.h"
#include "posix_lease.h"
#include "posix_path.h"

namespace kalvoro {
namespace {

constexpr std::size_t kCopyBufferSize = 256 * 1024;

// The bits a backup never keeps, so that it never becomes a program that runs with its
// owner's rights.
constexpr mode_t kSetIdBits = S_ISUID | S_ISGID | S_ISVTX;

OsError LastError() { return WindowsErrorFromErrno(errno); }

int Fd(std::intptr_t handle) { return static_cast<int>(handle); }

FileIdentity IdentityOf(const struct stat& st) {
  return {static_cast<std::uint64_t>(st.st_dev), static_cast<std::uint64_t>(st.st_ino)};
}

bool SameFile(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool SameTime(const timespec& a, const timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// True when nothing wrote the file between the two looks: every write moves its change time,
// which, unlike the modification time, no one but root can set back.
bool SameState(const struct stat& a, const struct stat& b) {
  return a.st_size == b.st_size && SameTime(a.st_mtim, b.st_mtim) && SameTime(a.st_ctim, b.st_ctim);
}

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

// Writes the whole of `data` at the file's position or, when `at` is given, at that offset.
OsError WriteAll(int fd, const char* data, std::size_t size, off_t at = -1) {
  while (size > 0) {
    const ssize_t written = at < 0 ? write(fd, data, size) : pwrite(fd, data, size, at);
    if (written < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (written == 0) return win_error::kDiskFull;
    data += written;
    size -= static_cast<std::size_t>(written);
    if (at >= 0) at += written;
  }
  return 0;
}

// Copies `from` from its start to the current position of `to`, whatever either offset is,
// until `stopped` (when given) says otherwise.
OsError CopyFromStart(int from, int to, const StopCheck& stopped = {}) {
  std::vector<char> buffer(kCopyBufferSize);
  off_t offset = 0;
  for (;;) {
    if (stopped && stopped()) return win_error::kOperationAborted;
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

// Moves `length` bytes of the file from `from` to `to`, read through `source` and written
// through `target` (two descriptors of one file); the ranges may overlap.
OsError MoveRange(int source, int target, off_t from, off_t to, off_t length) {
  std::vector<char> buffer(kCopyBufferSize);
  // Moving forward, the range is copied from its end so that no byte is overwritten unread.
  const bool backward = to > from;
  for (off_t done = 0; done < length;) {
    const off_t count = std::min<off_t>(length - done, static_cast<off_t>(buffer.size()));
    const off_t at = backward ? length - done - count : done;
    for (off_t got = 0; got < count;) {
      const ssize_t n = pread(source, buffer.data() + got, static_cast<std::size_t>(count - got), from + at + got);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) return LastError();
      if (n == 0) return win_error::kSharingViolation;  // cut meanwhile
      got += n;
    }
    if (const OsError error = WriteAll(target, buffer.data(), static_cast<std::size_t>(count), to + at)) return error;
    done += count;
  }
  return 0;
}

// A name of the file open as `fd` that leads to its inode whatever its names now are.
std::string DescriptorPath(int fd) { return "/proc/self/fd/" + std::to_string(fd); }

// Makes a rename in the folder survive a crash; file systems that cannot sync a folder
// have nothing to sync.
void SyncFolder(int folder) { fsync(folder); }

// Checks that `name` in `folder`, not followed if a link, is the file `opened`.
OsError ExpectNameIs(int folder, const std::string& name, const struct stat& opened) {
  struct stat named {};
  if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) {
    return errno == ENOENT ? win_error::kSharingViolation : LastError();
  }
  return SameFile(named, opened) ? 0 : win_error::kSharingViolation;
}

// Checks that `name` in `folder` is still the file open as `fd`, without following a link.
OsError ExpectNameOf(int folder, const std::string& name, int fd) {
  struct stat opened {};
  if (fstat(fd, &opened) != 0) return LastError();
  return ExpectNameIs(folder, name, opened);
}

// True when `name` is a folder or a file whose owner took away its own write permission:
// the user protected it, and renaming over it would still be allowed.
bool IsProtected(const struct stat& st) {
  return S_ISDIR(st.st_mode) || (S_ISREG(st.st_mode) && (st.st_mode & S_IWUSR) == 0);
}

bool IsProtected(int folder, const std::string& name) {
  struct stat st {};
  return fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && IsProtected(st);
}

// True when the system's table of locks is readable and lists no lock on the file `st`:
// how a user who may not open another user's file learns that no pass holds it. Locks of
// processes in another PID namespace or on another host are not listed, so a file is only
// ever reported on this evidence, never removed.
bool NoLockListed(const struct stat& st) {
  std::FILE* const table = std::fopen("/proc/locks", "re");
  if (table == nullptr) return false;
  bool listed = false;
  char line[256];
  while (!listed && std::fgets(line, sizeof line, table) != nullptr) {
    // "1: OFDLCK ADVISORY WRITE -1 08:01:1234 0 EOF": the device in hex, the inode in decimal.
    char* rest = nullptr;
    for (char* word = strtok_r(line, " \n", &rest); word != nullptr; word = strtok_r(nullptr, " \n", &rest)) {
      unsigned major_number = 0;
      unsigned minor_number = 0;
      unsigned long long inode = 0;
      if (std::sscanf(word, "%x:%x:%llu", &major_number, &minor_number, &inode) == 3) {
        listed = major_number == major(st.st_dev) && minor_number == minor(st.st_dev) && inode == st.st_ino;
        break;
      }
    }
  }
  const bool read = !std::ferror(table);
  std::fclose(table);
  return read && !listed;
}

// Removes a file left by a pass that ended without cleaning up: only a plain file with no
// other name, that no pass holds locked, and that is still the file looked at. One of
// another user that this user may not open or remove is reported (kFileExists) when no
// pass holds it, and left alone. Without `remove`, only tells whether it would remove it.
OsError RemoveStale(int folder, const std::string& name, bool remove = true) {
  struct stat st {};
  if (fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : LastError();
  if (!S_ISREG(st.st_mode) || st.st_nlink != 1) return win_error::kAccessDenied;
  const bool foreign = st.st_uid != geteuid();
  const int probe = openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
  if (probe < 0) {
    if (errno == ENOENT) return 0;
    // A file this user may not even read may belong to a running pass of another user.
    return foreign && errno == EACCES && NoLockListed(st) ? win_error::kFileExists : win_error::kSharingViolation;
  }
  struct stat opened {};
  OsError error = 0;
  if (fstat(probe, &opened) != 0) {
    error = LastError();
  } else if (!SameFile(st, opened) || !S_ISREG(opened.st_mode) || opened.st_nlink != 1) {
    error = win_error::kAccessDenied;
  } else if (HeldByAnyone(probe)) {
    error = win_error::kSharingViolation;
  } else if ((error = ExpectNameOf(folder, name, probe)) == 0 && remove && unlinkat(folder, name.c_str(), 0) != 0) {
    error = foreign && (errno == EACCES || errno == EPERM) ? win_error::kFileExists : LastError();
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
  if (length <= 0) return length == 0 || errno == ENOTSUP;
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

// True when the current user is in the group `group`.
bool InGroup(gid_t group) {
  if (group == getegid()) return true;
  std::vector<gid_t> groups(static_cast<std::size_t>(std::max(getgroups(0, nullptr), 0)));
  const int count = getgroups(static_cast<int>(groups.size()), groups.data());
  return count > 0 && std::find(groups.begin(), groups.begin() + count, group) != groups.begin() + count;
}

// True when CopyExtendedAttributes could give a file of the current user the extended
// attributes of `from`: Linux lets only privileged users set those named trusted.* and
// security.*.
bool MayCopyExtendedAttributes(int from) {
  const ssize_t length = flistxattr(from, nullptr, 0);
  if (length <= 0) return length == 0 || errno == ENOTSUP;
  if (geteuid() == 0) return true;
  std::vector<char> names(static_cast<std::size_t>(length));
  const ssize_t listed = flistxattr(from, names.data(), names.size());
  if (listed < 0) return false;
  for (std::size_t at = 0; at < static_cast<std::size_t>(listed);) {
    const std::string_view name(names.data() + at);
    at += name.size() + 1;
    if (name.starts_with("trusted.") || name.starts_with("security.")) return false;
  }
  return true;
}

// What the pass saw of a drawing when it opened it, to tell later whether it changed.
struct OpenedDrawing {
  struct stat file {};
  struct stat link {};
  bool through_link = false;
  bool leased = false;
  int home = -1;  // the folder that holds the file itself (O_PATH), closed with the drawing
  // Once a rewrite in place has cut or grown the drawing to its new length, that length:
  // whatever lies behind it was added by another program.
  off_t rewritten = -1;
};

class PosixFileServices final : public FileServices {
 public:
  explicit PosixFileServices(std::function<void(RewriteStep)> before_step = {}) : before_step_(std::move(before_step)) {}

  // Found by the pass itself, one name after another, so that no link on the way leads it
  // anywhere the owner rule does not allow.
  OsError OpenFolder(const std::string& path, FolderHandle& folder) override {
    Descriptor opened;
    if (const int error = OpenFolderAt(AT_FDCWD, path, opened)) return WindowsErrorFromErrno(error);
    folder = opened.Release();
    return 0;
  }

  OsError CloseFolder(FolderHandle folder) override { return CloseChecked(Fd(folder), 0); }

  OsError OpenSubfolder(FolderHandle parent, const std::string& name, bool create, FolderHandle& folder) override {
    if (create && mkdirat(Fd(parent), name.c_str(), 0777) != 0 && errno != EEXIST) return LastError();
    const int fd = openat(Fd(parent), name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      folder = fd;
      return 0;
    }
    const int error = errno;
    // Systems differ in which error a link refused by O_NOFOLLOW gives with O_DIRECTORY.
    struct stat st {};
    if (fstatat(Fd(parent), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISLNK(st.st_mode)) {
      return win_error::kAccessDenied;
    }
    return WindowsErrorFromErrno(error);
  }

  std::size_t LongestName(FolderHandle folder) override {
    const long longest = fpathconf(Fd(folder), _PC_NAME_MAX);
    return longest > 0 ? static_cast<std::size_t>(longest) : FileServices::LongestName(folder);
  }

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
    PathEnd end;
    if (const OsError error = FindDrawing(Fd(folder), name, drawing, end)) return error;
    const int fd = openat(end.folder.get(), end.name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) {
      // A FIFO without a writer: not a drawing.
      if (errno == ENXIO) return win_error::kAccessDenied;
      // The name became a link since it was looked at.
      if (errno == ELOOP) return win_error::kSharingViolation;
      return LastError();
    }
    const OsError error = CheckOpenedDrawing(Fd(folder), name, fd, end.status, drawing);
    if (error != 0) return CloseChecked(fd, error);
    drawing.home = end.folder.Release();
    {
      const std::lock_guard lock(mutex_);
      drawings_[fd] = drawing;
    }
    file = fd;
    info.identity = IdentityOf(drawing.file);
    info.read_only = (drawing.file.st_mode & S_IWUSR) == 0;
    info.writable = faccessat(AT_FDCWD, DescriptorPath(fd).c_str(), W_OK, AT_EACCESS) == 0;
    info.through_link = drawing.through_link;
    info.names = drawing.file.st_nlink;
    info.stored_bytes = static_cast<std::uint64_t>(drawing.file.st_blocks) * 512;
    return 0;
  }

  OsError OpenFileFolder(FileHandle drawing, FolderHandle& folder, std::string& path) override {
    int home = -1;
    {
      const std::lock_guard lock(mutex_);
      const auto found = drawings_.find(Fd(drawing));
      if (found == drawings_.end()) return WindowsErrorFromErrno(EBADF);
      home = found->second.home;
    }
    const int fd = openat(home, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) return LastError();
    // The folder's path as the system last knew it; only messages use it.
    std::vector<char> buffer(4096);
    const ssize_t length = readlink(DescriptorPath(home).c_str(), buffer.data(), buffer.size());
    path = length > 0 && static_cast<std::size_t>(length) < buffer.size()
               ? std::string(buffer.data(), static_cast<std::size_t>(length))
               : std::string();
    folder = fd;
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

  OsError OwnerOf(FolderHandle folder, const std::string& name, std::string& owner) override {
    struct stat st {};
    if (fstatat(Fd(folder), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
    const std::string number = "uid " + std::to_string(st.st_uid);
    std::vector<char> buffer(16384);
    struct passwd entry {};
    struct passwd* found = nullptr;
    const bool named = getpwuid_r(st.st_uid, &entry, buffer.data(), buffer.size(), &found) == 0 && found != nullptr;
    owner = named ? std::string(found->pw_name) + " (" + number + ")" : number;
    return 0;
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

  // A drawing's size is the one it had when opened, which every check before it is replaced holds it to.
  OsError Size(FileHandle file, std::uint64_t& size) override {
    OpenedDrawing opened;
    if (Opened(Fd(file), opened)) {
      size = static_cast<std::uint64_t>(opened.file.st_size);
      return 0;
    }
    struct stat st {};
    if (fstat(Fd(file), &st) != 0) return LastError();
    size = static_cast<std::uint64_t>(st.st_size);
    return 0;
  }

  OsError Rewind(FileHandle file) override { return lseek(Fd(file), 0, SEEK_SET) == 0 ? 0 : LastError(); }

  OsError Truncate(FileHandle file) override { return ftruncate(Fd(file), 0) == 0 ? Rewind(file) : LastError(); }

  OsError Identify(FileHandle file, FileIdentity& identity) override {
    struct stat st {};
    if (fstat(Fd(file), &st) != 0) return LastError();
    identity = IdentityOf(st);
    return 0;
  }

  OsError Flush(FileHandle file) override { return fsync(Fd(file)) == 0 ? 0 : LastError(); }

  OsError Close(FileHandle file) override {
    int home = -1;
    {
      const std::lock_guard lock(mutex_);
      if (const auto found = drawings_.find(Fd(file)); found != drawings_.end()) {
        home = found->second.home;
        drawings_.erase(found);
      }
    }
    if (home >= 0) close(home);
    // Its number may soon be another descriptor's, whose lease breaks are not the engine's.
    ForgetLease(Fd(file));
    return CloseChecked(Fd(file), 0);
  }

  OsError CopyContent(FileHandle source, FileHandle copy, const StopCheck& stopped) override {
    return CopyFromStart(Fd(source), Fd(copy), stopped);
  }

  OsError GiveBackupMetadata(FileHandle drawing, FileHandle backup) override {
    struct stat st {};
    if (fstat(Fd(drawing), &st) != 0) return LastError();
    if (const OsError error = GiveCopyRights(drawing, backup)) return error;
    const timespec times[2] = {st.st_atim, st.st_mtim};
    if (futimens(Fd(backup), times) != 0 && errno != EPERM) return LastError();
    return 0;
  }

  OsError GiveCopyRights(FileHandle drawing, FileHandle copy) override {
    struct stat st {};
    if (fstat(Fd(drawing), &st) != 0) return LastError();
    // A copy must not become a program that runs with its owner's rights.
    mode_t mode = st.st_mode & 0777;
    // Only root may give the copy to the drawing's owner; anyone else keeps it as their own.
    if (fchown(Fd(copy), st.st_uid, st.st_gid) != 0) {
      if (errno != EPERM) return LastError();
      // In the converting user's own group, the drawing's group rights would reach other people.
      if (fchown(Fd(copy), static_cast<uid_t>(-1), st.st_gid) != 0) {
        if (errno != EPERM) return LastError();
        mode &= ~mode_t{070};
      }
    }
    // Without the drawing's access list, its group bits (the list's mask) would open the copy
    // to everyone in the group, whom the list may have limited.
    if (!CopyExtendedAttributes(Fd(drawing), Fd(copy))) mode &= ~mode_t{077};
    if (fchmod(Fd(copy), mode) != 0 && errno != EPERM) return LastError();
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
    if (const OsError error = ExpectName(Fd(folder), from, Fd(file))) return error;
    if (replace && IsProtected(Fd(folder), to)) return win_error::kAccessDenied;
    const unsigned flags = replace ? 0 : RENAME_NOREPLACE;
    if (renameat2(Fd(folder), from.c_str(), Fd(folder), to.c_str(), flags) != 0) {
      // File systems without the no-replace rename (some network shares) still refuse a
      // hard link to a taken name; the file then has both names for a moment.
      if (replace || (errno != EINVAL && errno != ENOSYS)) return LastError();
      if (linkat(Fd(folder), from.c_str(), Fd(folder), to.c_str(), 0) != 0) return LastError();
      if (unlinkat(Fd(folder), from.c_str(), 0) != 0) return LastError();
    }
    SyncFolder(Fd(folder));
    return 0;
  }

  // The lease that guarded the drawing since it was opened ends when the pass opens it for
  // writing; from then on its state is compared with the pass's own at each step. The one
  // write that can still be lost is one between the comparison and the cut to the new length
  // right after it; any later append lies behind the new length and is found.
  OsError RewriteInPlace(FileHandle replacement, FileHandle drawing, bool& changed) override {
    changed = false;
    OpenedDrawing opened;
    if (!Opened(Fd(drawing), opened)) return win_error::kSharingViolation;
    if (opened.leased && LeaseBroken(Fd(drawing))) return win_error::kSharingViolation;
    // The pass's own open for writing would otherwise break its lease and wait for itself.
    ReleaseLease(Fd(drawing));
    Before(RewriteStep::kOpenForWriting);
    int to = -1;
    OsError error = OpenForRewrite(Fd(drawing), opened.file, to);
    if (error != 0) return error;
    struct stat source {};
    struct stat now {};
    Before(RewriteStep::kCompareWithOpened);
    if (fstat(Fd(replacement), &source) != 0 || fstat(to, &now) != 0) {
      error = LastError();
    } else if (!SameState(now, opened.file)) {
      error = win_error::kSharingViolation;
    }
    const off_t length = source.st_size;
    if (error == 0) error = SetLength(to, now.st_size, length, changed);
    if (error == 0) {
      {
        const std::lock_guard lock(mutex_);
        drawings_[Fd(drawing)].rewritten = length;
      }
      Before(RewriteStep::kCopy);
      error = CopyFromStart(Fd(replacement), to);
    }
    struct stat written {};
    if (error == 0 && fstat(to, &written) != 0) error = LastError();
    if (error == 0) {
      Before(RewriteStep::kFlush);
      if (fsync(to) != 0) error = LastError();
    }
    if (error == 0) {
      Before(RewriteStep::kVerify);
      if (fstat(to, &now) != 0) {
        error = LastError();
      } else if (written.st_size != length || !SameState(now, written)) {
        error = win_error::kSharingViolation;
      }
    }
    return CloseChecked(to, error);
  }

  // Puts `original` back in front of whatever another program added behind the pass's own
  // rewrite, so that an append made meanwhile survives too.
  OsError RestoreInPlace(FileHandle original, FileHandle drawing) override {
    OpenedDrawing opened;
    if (!Opened(Fd(drawing), opened)) return win_error::kSharingViolation;
    ReleaseLease(Fd(drawing));
    int to = -1;
    OsError error = OpenForRewrite(Fd(drawing), opened.file, to);
    if (error != 0) return error;
    struct stat source {};
    struct stat now {};
    if (fstat(Fd(original), &source) != 0 || fstat(to, &now) != 0) return CloseChecked(to, LastError());
    const off_t from = opened.rewritten >= 0 ? std::min(opened.rewritten, now.st_size) : now.st_size;
    const off_t added = now.st_size - from;
    error = MoveRange(Fd(drawing), to, from, source.st_size, added);
    if (error == 0) error = CopyFromStart(Fd(original), to);
    if (error == 0 && ftruncate(to, source.st_size + added) != 0) error = LastError();
    if (error == 0 && fsync(to) != 0) error = LastError();
    return CloseChecked(to, error);
  }

  // Links the inode through the descriptor's own entry in /proc, which leads to the open file
  // whatever its names now are, and needs no privilege (AT_EMPTY_PATH would).
  // A file with set-ID or sticky bits is copied instead, since a backup never keeps them.
  OsError LinkDrawing(FileHandle drawing, FolderHandle folder, const std::string& name) override {
    OpenedDrawing opened;
    if (!Opened(Fd(drawing), opened)) return win_error::kSharingViolation;
    if ((opened.file.st_mode & kSetIdBits) != 0) return win_error::kNotSupported;
    for (int attempt = 0; attempt < 2; ++attempt) {
      if (linkat(AT_FDCWD, DescriptorPath(Fd(drawing)).c_str(), Fd(folder), name.c_str(), AT_SYMLINK_FOLLOW) == 0) {
        return ExpectNameIs(Fd(folder), name, opened.file);
      }
      // Without /proc there is no way to name the open file, and a file that lost its last
      // name meanwhile cannot be linked: both are left to the copy and its checks.
      if (errno == ENOENT) return win_error::kNotSupported;
      if (errno != EEXIST) return LastError();
      if (const OsError error = RemoveStale(Fd(folder), name)) return error;
    }
    // Another pass made the name again between the removal and this link.
    return win_error::kSharingViolation;
  }

  OsError Exchange(FolderHandle folder, const std::string& from, FileHandle file, const std::string& to,
                   FileIdentity& swapped) override {
    if (const OsError error = ExpectName(Fd(folder), from, Fd(file))) return error;
    struct stat there {};
    // A backup removed since the pass looked: another program is at work in the folder.
    if (fstatat(Fd(folder), to.c_str(), &there, AT_SYMLINK_NOFOLLOW) != 0) {
      return errno == ENOENT ? win_error::kSharingViolation : LastError();
    }
    if (IsProtected(there)) return win_error::kAccessDenied;
    if (renameat2(Fd(folder), from.c_str(), Fd(folder), to.c_str(), RENAME_EXCHANGE) != 0) {
      return errno == EINVAL ? win_error::kNotSupported : LastError();
    }
    SyncFolder(Fd(folder));
    swapped = IdentityOf(there);
    return 0;
  }

  OsError DeleteIdentified(FolderHandle folder, const std::string& name, const FileIdentity& identity) override {
    struct stat named {};
    if (fstatat(Fd(folder), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return LastError();
    if (IdentityOf(named) != identity) return win_error::kSharingViolation;
    return unlinkat(Fd(folder), name.c_str(), 0) == 0 ? 0 : LastError();
  }

  OsError IsNameOf(FolderHandle folder, const std::string& name, FileHandle file, bool& same) override {
    same = false;
    struct stat named {};
    struct stat opened {};
    if (fstatat(Fd(folder), name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return errno == ENOENT ? 0 : LastError();
    if (fstat(Fd(file), &opened) != 0) return LastError();
    same = SameFile(named, opened);
    return 0;
  }

  OsError Delete(FolderHandle folder, const std::string& name, FileHandle file) override {
    if (const OsError error = ExpectName(Fd(folder), name, Fd(file))) return error;
    if (unlinkat(Fd(folder), name.c_str(), 0) != 0) return LastError();
    // A name of an open drawing taken away by the pass itself moves the drawing's change
    // time, which a rewrite in place holds the drawing to.
    const std::lock_guard lock(mutex_);
    if (const auto found = drawings_.find(Fd(file)); found != drawings_.end()) {
      struct stat now {};
      if (fstat(Fd(file), &now) == 0) found->second.file.st_ctim = now.st_ctim;
    }
    return 0;
  }

  // The kernel's own check of the folder, so access lists and read-only mounts count; then
  // what CreateNew or Rename would find under the name.
  OsError ForetellWrite(FolderHandle folder, const std::string& name, bool replace) override {
    if (faccessat(Fd(folder), ".", W_OK | X_OK, AT_EACCESS) != 0) return LastError();
    if (replace) return IsProtected(Fd(folder), name) ? win_error::kAccessDenied : 0;
    return RemoveStale(Fd(folder), name, false);
  }

  // What the kernel asks of a link: one file system, and where hard links are protected (as
  // on every current distribution) a user who owns the file or may read and write it.
  OsError ForetellLink(FolderHandle folder, const std::string& name, FileHandle drawing) override {
    if (const OsError error = ForetellWrite(folder, name, false)) return error;
    struct stat st {};
    struct stat folder_st {};
    if (fstat(Fd(drawing), &st) != 0 || fstat(Fd(folder), &folder_st) != 0) return LastError();
    if (st.st_dev != folder_st.st_dev) return win_error::kNotSameDevice;
    if ((st.st_mode & kSetIdBits) != 0) return win_error::kNotSupported;
    const bool safe_source = (st.st_mode & S_ISUID) == 0 && (st.st_mode & (S_ISGID | S_IXGRP)) != (S_ISGID | S_IXGRP) &&
                             faccessat(AT_FDCWD, DescriptorPath(Fd(drawing)).c_str(), R_OK | W_OK, AT_EACCESS) == 0;
    if (geteuid() != 0 && st.st_uid != geteuid() && !safe_source) return win_error::kAccessDenied;
    return 0;
  }

  // The owner and group that GiveDrawingMetadata gives with fchown: the drawing's owner
  // only to a file of the same owner or by root, its group only where the user is in it or
  // a new file of the folder gets it anyway.
  OsError ForetellReplaceMethod(FolderHandle folder, FileHandle drawing, ReplaceMethod& method) override {
    struct stat st {};
    struct stat folder_st {};
    if (fstat(Fd(drawing), &st) != 0 || fstat(Fd(folder), &folder_st) != 0) return LastError();
    const gid_t new_group = (folder_st.st_mode & S_ISGID) != 0 ? folder_st.st_gid : getegid();
    const bool may_give_owner =
        geteuid() == 0 || (st.st_uid == geteuid() && (st.st_gid == new_group || InGroup(st.st_gid)));
    method = may_give_owner && MayCopyExtendedAttributes(Fd(drawing)) ? ReplaceMethod::kRename
                                                                     : ReplaceMethod::kInPlace;
    return 0;
  }

 private:
  // ExpectNameOf, with the identity of an open drawing taken from what its opening saw.
  OsError ExpectName(int folder, const std::string& name, int fd) {
    OpenedDrawing opened;
    return Opened(fd, opened) ? ExpectNameIs(folder, name, opened.file) : ExpectNameOf(folder, name, fd);
  }

  void Before(RewriteStep step) const {
    if (before_step_) before_step_(step);
  }

  bool Opened(int fd, OpenedDrawing& opened) {
    const std::lock_guard lock(mutex_);
    const auto found = drawings_.find(fd);
    if (found == drawings_.end()) return false;
    opened = found->second;
    return true;
  }

  // Opens the drawing's own file for writing through its descriptor, so that whatever its
  // name now names is never written.
  static OsError OpenForRewrite(int drawing, const struct stat& opened, int& to) {
    to = open(DescriptorPath(drawing).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (to < 0) return errno == ENXIO ? win_error::kAccessDenied : LastError();
    struct stat target {};
    OsError error = 0;
    if (fstat(to, &target) != 0) {
      error = LastError();
    } else if (!S_ISREG(target.st_mode) || !SameFile(target, opened)) {
      error = win_error::kSharingViolation;
    }
    if (error == 0) error = MakeBlocking(to);
    if (error != 0) {
      CloseChecked(to, error);
      to = -1;
    }
    return error;
  }

  // Gives the file open as `to` the length `length` before its content is written: from
  // then on an append lands behind the new content, where the check after the flush finds it.
  // A full disk is found before a byte changes.
  static OsError SetLength(int to, off_t old_length, off_t length, bool& changed) {
    if (length < old_length) {
      if (ftruncate(to, length) != 0) return LastError();
      changed = true;
      return 0;
    }
    if (length == old_length) {
      changed = true;
      return 0;
    }
    const int reserved = posix_fallocate(to, 0, length);
    struct stat now {};
    changed = fstat(to, &now) != 0 || now.st_size != old_length;
    if (reserved == ENOSPC) return win_error::kDiskFull;
    // A file system that reserves nothing still takes the length.
    if (reserved != 0 && ftruncate(to, length) != 0) return LastError();
    changed = true;
    return 0;
  }

  // Looks `name` up in `folder` as itself and, when it is a link, follows the link as the
  // owner rule allows (each link of a chain, and each link to a folder on the way): `end`
  // is where the file itself lies.
  static OsError FindDrawing(int folder, const std::string& name, OpenedDrawing& drawing, PathEnd& end) {
    Descriptor entry(openat(folder, name.c_str(), O_PATH | O_NOFOLLOW | O_CLOEXEC));
    if (entry.get() < 0 || fstat(entry.get(), &drawing.link) != 0) return LastError();
    drawing.through_link = S_ISLNK(drawing.link.st_mode);
    if (!drawing.through_link) {
      end.folder = Descriptor(openat(folder, ".", O_PATH | O_DIRECTORY | O_CLOEXEC));
      if (end.folder.get() < 0) return LastError();
      end.name = name;
      end.found = std::move(entry);
      end.status = drawing.link;
      return 0;
    }
    const int error = FollowLink(folder, entry, drawing.link, end);
    // A link loop: not a drawing.
    if (error == ELOOP) return win_error::kAccessDenied;
    return WindowsErrorFromErrno(error);
  }

  // Checks the freshly opened `fd` against what the lookup found (`reached`) and what its
  // name showed before the open, and takes the drawing's lock and lease.
  static OsError CheckOpenedDrawing(int folder, const std::string& name, int fd, const struct stat& reached,
                                    OpenedDrawing& drawing) {
    if (fstat(fd, &drawing.file) != 0) return LastError();
    if (!S_ISREG(drawing.file.st_mode)) return win_error::kAccessDenied;
    struct stat named {};
    if (fstatat(folder, name.c_str(), &named, AT_SYMLINK_NOFOLLOW) != 0) return win_error::kSharingViolation;
    // A name changed between the look and the open.
    if (!SameFile(named, drawing.link) || !SameFile(reached, drawing.file)) return win_error::kSharingViolation;
    if (const OsError error = MakeBlocking(fd)) return error;
    if (const OsError error = LockWholeFile(fd, F_RDLCK)) return error;
    return TakeReadLease(fd, drawing.leased);
  }

  std::function<void(RewriteStep)> before_step_;
  std::mutex mutex_;
  std::map<int, OpenedDrawing> drawings_;
};

}  // namespace

FileServices& SystemFileServices() {
  static PosixFileServices services;
  return services;
}

std::unique_ptr<FileServices> PosixFileServicesWithSteps(std::function<void(RewriteStep)> before) {
  return std::make_unique<PosixFileServices>(std::move(before));
}

}  // namespace kalvoro
