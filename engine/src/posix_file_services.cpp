#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>
#include <vector>

#include "kalvoro/error.h"
#include "kalvoro/file_services.h"
#include "posix_error.h"

namespace kalvoro {
namespace {

constexpr std::size_t kCopyBufferSize = 256 * 1024;

OsError LastError() { return WindowsErrorFromErrno(errno); }

int Fd(FileHandle file) { return static_cast<int>(file); }

std::string DirectoryOf(const std::string& path) {
  const std::size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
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

// Opens without blocking on a FIFO, and gives only a locked regular file back.
OsError OpenLockedRegularFile(const std::string& path, int flags, short lock_type, int& fd) {
  fd = open(path.c_str(), flags | O_NONBLOCK | O_CLOEXEC, 0666);
  if (fd < 0) {
    // A symbolic link under O_NOFOLLOW, or a FIFO without a reader: not a file to use.
    if (errno == ELOOP || errno == ENXIO) return win_error::kAccessDenied;
    return LastError();
  }
  struct stat st {};
  OsError error = 0;
  if (fstat(fd, &st) != 0) {
    error = LastError();
  } else if (!S_ISREG(st.st_mode)) {
    error = win_error::kAccessDenied;
  } else if (fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) & ~O_NONBLOCK) != 0) {
    error = LastError();
  } else {
    error = LockWholeFile(fd, lock_type);
  }
  if (error != 0) {
    close(fd);
    fd = -1;
  }
  return error;
}

// Creates or empties the regular file `path`, locked for writing. The lock comes before the
// truncation, so a pass already running keeps its file.
OsError CreateLockedEmptyFile(const std::string& path, int& fd) {
  OsError error = OpenLockedRegularFile(path, O_WRONLY | O_CREAT | O_NOFOLLOW, F_WRLCK, fd);
  if (error == 0 && ftruncate(fd, 0) != 0) {
    error = LastError();
    close(fd);
    fd = -1;
  }
  return error;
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

OsError CopyContent(int from, int to) {
  std::vector<char> buffer(kCopyBufferSize);
  for (;;) {
    const ssize_t count = read(from, buffer.data(), buffer.size());
    if (count < 0) {
      if (errno == EINTR) continue;
      return LastError();
    }
    if (count == 0) return 0;
    if (const OsError error = WriteAll(to, buffer.data(), static_cast<std::size_t>(count))) return error;
  }
}

// Makes a rename in `directory` survive a crash; file systems that cannot sync a
// directory have nothing to sync.
void SyncDirectory(const std::string& directory) {
  const int fd = open(directory.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  close(fd);
}

OsError CloseChecked(int fd, OsError earlier) {
  const bool closed = close(fd) == 0 || errno == EINTR;
  if (earlier != 0) return earlier;
  return closed ? 0 : LastError();
}

// Writes the content of `replacement` into `target` through its own inode, for a target
// whose name must stay a link. Space is reserved first, so that a full disk is found
// before the first byte of the target changes.
OsError RewriteInPlace(const std::string& replacement, const std::string& target) {
  const int from = open(replacement.c_str(), O_RDONLY | O_CLOEXEC);
  if (from < 0) return LastError();
  struct stat st {};
  if (fstat(from, &st) != 0) return CloseChecked(from, LastError());
  const int to = open(target.c_str(), O_WRONLY | O_CLOEXEC);
  if (to < 0) return CloseChecked(from, LastError());
  OsError error = 0;
  if (st.st_size > 0 && posix_fallocate(to, 0, st.st_size) == ENOSPC) error = win_error::kDiskFull;
  if (error == 0) error = CopyContent(from, to);
  if (error == 0 && ftruncate(to, st.st_size) != 0) error = LastError();
  if (error == 0 && fsync(to) != 0) error = LastError();
  error = CloseChecked(to, error);
  error = CloseChecked(from, error);
  if (error == 0 && unlink(replacement.c_str()) != 0) error = LastError();
  return error;
}

class PosixFileServices final : public FileServices {
 public:
  bool ExistsAsFile(const std::string& path) override {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && !S_ISDIR(st.st_mode);
  }

  OsError CreateExclusive(const std::string& path, FileHandle& file) override {
    int fd = -1;
    const OsError error = CreateLockedEmptyFile(path, fd);
    if (error == 0) file = fd;
    return error;
  }

  OsError OpenShared(const std::string& path, FileHandle& file) override {
    int fd = -1;
    const OsError error = OpenLockedRegularFile(path, O_RDONLY, F_RDLCK, fd);
    if (error == 0) file = fd;
    return error;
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

  OsError Flush(FileHandle file) override { return fsync(Fd(file)) == 0 ? 0 : LastError(); }

  OsError Close(FileHandle file) override { return CloseChecked(Fd(file), 0); }

  OsError Copy(const std::string& source, const std::string& target) override {
    struct stat existing {};
    if (stat(target.c_str(), &existing) == 0) {
      if (S_ISDIR(existing.st_mode) || (existing.st_mode & S_IWUSR) == 0) return win_error::kAccessDenied;
    }
    const int from = open(source.c_str(), O_RDONLY | O_CLOEXEC);
    if (from < 0) return LastError();
    struct stat st {};
    if (fstat(from, &st) != 0) return CloseChecked(from, LastError());

    // The copy is made under a fixed name beside the target and renamed over it at the
    // end; a copy cut short by a crash leaves that one file, which the next copy reuses.
    const std::string staging = target + ".&&&";
    int to = -1;
    if (const OsError error = CreateLockedEmptyFile(staging, to)) return CloseChecked(from, error);
    OsError error = CopyContent(from, to);
    if (error == 0 && fchmod(to, st.st_mode & 07777) != 0) error = LastError();
    if (error == 0 && fsync(to) != 0) error = LastError();
    error = CloseChecked(to, error);
    error = CloseChecked(from, error);
    if (error == 0 && rename(staging.c_str(), target.c_str()) != 0) error = LastError();
    if (error != 0) {
      unlink(staging.c_str());
      return error;
    }
    SyncDirectory(DirectoryOf(target));
    return 0;
  }

  OsError Replace(const std::string& replacement, const std::string& target) override {
    struct stat link {};
    struct stat st {};
    if (lstat(target.c_str(), &link) != 0 || stat(target.c_str(), &st) != 0) return LastError();
    if (S_ISLNK(link.st_mode) || st.st_nlink > 1) return RewriteInPlace(replacement, target);

    // File systems without POSIX permissions (FAT) refuse chmod; their files have none to keep.
    if (chmod(replacement.c_str(), st.st_mode & 07777) != 0 && errno != EPERM) return LastError();
    // Only root may give the file back to its owner; anyone else keeps it as their own.
    if (chown(replacement.c_str(), st.st_uid, st.st_gid) != 0 && errno != EPERM) return LastError();
    if (rename(replacement.c_str(), target.c_str()) != 0) return LastError();
    SyncDirectory(DirectoryOf(target));
    return 0;
  }

  OsError Delete(const std::string& path) override {
    return unlink(path.c_str()) == 0 ? 0 : LastError();
  }

  OsError Attributes(const std::string& path, FileAttributes& attributes) override {
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return LastError();
    attributes.read_only = (st.st_mode & S_IWUSR) == 0;
    return 0;
  }
};

}  // namespace

FileServices& SystemFileServices() {
  static PosixFileServices services;
  return services;
}

}  // namespace kalvoro
