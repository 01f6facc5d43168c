#include "posix_path.h"

#include <fcntl.h>
#include <linux/openat2.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <vector>

namespace kalvoro {
namespace {

// As many links as the system's own lookup follows before it gives up.
constexpr int kMostLinks = 40;

std::vector<std::string_view> NamesOf(std::string_view path) {
  std::vector<std::string_view> names;
  while (!path.empty()) {
    const std::size_t slash = path.find('/');
    const std::string_view name = path.substr(0, slash);
    if (!name.empty() && name != ".") names.push_back(name);
    if (slash == std::string_view::npos) break;
    path.remove_prefix(slash + 1);
  }
  return names;
}

// Opens `name` in `folder` only to name or look at it; with O_NOFOLLOW a link is opened as
// the link itself.
int OpenPath(int folder, const std::string& name, int flags, Descriptor& opened) {
  const int fd = openat(folder, name.c_str(), O_PATH | O_CLOEXEC | flags);
  if (fd < 0) return errno;
  opened = Descriptor(fd);
  return 0;
}

// Opens the folder `path` below `start` in one call where no link lies on the way: ELOOP
// when one does, ENOSYS (or the filter's EPERM) where the system lacks openat2.
int OpenFolderWithoutLinks(int start, const std::string& path, Descriptor& folder) {
  open_how how{};
  how.flags = O_PATH | O_DIRECTORY | O_CLOEXEC;
  how.resolve = RESOLVE_NO_SYMLINKS;
  const long fd = syscall(SYS_openat2, start, path.c_str(), &how, sizeof how);
  if (fd < 0) return errno;
  folder = Descriptor(static_cast<int>(fd));
  return 0;
}

// The text of the link open as `link`, read from the link itself so that it is the text of
// the link whose owner was looked at.
int ReadLinkText(const Descriptor& link, std::size_t size_hint, std::string& text) {
  std::vector<char> buffer(size_hint + 1);
  for (;;) {
    const ssize_t length = readlinkat(link.get(), "", buffer.data(), buffer.size());
    if (length < 0) return errno;
    if (static_cast<std::size_t>(length) < buffer.size()) {
      text.assign(buffer.data(), static_cast<std::size_t>(length));
      return 0;
    }
    buffer.resize(buffer.size() * 2);
  }
}

// One lookup of a path and of every link it meets, with one budget of links for all of them.
class PathWalk {
 public:
  int Find(int start, std::string_view path, PathEnd& end) {
    if (path.empty()) return ENOENT;
    const bool absolute = path.front() == '/';
    Descriptor folder;
    if (const int error = OpenPath(absolute ? AT_FDCWD : start, absolute ? "/" : ".", O_DIRECTORY, folder)) {
      return error;
    }
    const std::vector<std::string_view> names = NamesOf(path);
    if (names.empty()) {
      end.name = ".";
      if (const int error = OpenPath(folder.get(), ".", O_DIRECTORY, end.found)) return error;
      if (fstat(end.found.get(), &end.status) != 0) return errno;
      end.folder = std::move(folder);
      return 0;
    }
    std::size_t next = 0;
    if (names.size() > 1) {
      // Most paths hold no link at all: their folders are then reached in one call.
      std::string way(names.front());
      for (std::size_t i = 1; i + 1 < names.size(); ++i) (way += '/') += names[i];
      Descriptor direct;
      const int error = OpenFolderWithoutLinks(folder.get(), way, direct);
      if (error == 0) {
        folder = std::move(direct);
        next = names.size() - 1;
      } else if (error != ELOOP && error != ENOSYS && error != EPERM && error != EINVAL && error != E2BIG) {
        return error;
      }
    }
    for (;; ++next) {
      PathEnd here;
      if (const int error = Step(std::move(folder), std::string(names[next]), here)) return error;
      if (next + 1 == names.size()) {
        end = std::move(here);
        return 0;
      }
      if (!S_ISDIR(here.status.st_mode)) return ENOTDIR;
      folder = std::move(here.found);
    }
  }

  int Follow(int folder, const Descriptor& link, const struct stat& status, PathEnd& end) {
    if (links_left_-- == 0) return ELOOP;
    std::string text;
    if (const int error = ReadLinkText(link, static_cast<std::size_t>(status.st_size), text)) return error;
    PathEnd target;
    if (const int error = Find(folder, text, target)) return error;
    if (!MayFollowLink(status, target.status)) return EACCES;
    end = std::move(target);
    return 0;
  }

 private:
  // Takes `name` in `folder` as the next step of a path: a link is followed, anything else
  // is taken as it is.
  int Step(Descriptor folder, const std::string& name, PathEnd& here) {
    Descriptor entry;
    if (const int error = OpenPath(folder.get(), name, O_NOFOLLOW, entry)) return error;
    struct stat status {};
    if (fstat(entry.get(), &status) != 0) return errno;
    if (S_ISLNK(status.st_mode)) return Follow(folder.get(), entry, status, here);
    here.folder = std::move(folder);
    here.name = name;
    here.found = std::move(entry);
    here.status = status;
    return 0;
  }

  int links_left_ = kMostLinks;
};

}  // namespace

void Descriptor::Reset() {
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
}

bool MayFollowLink(const struct stat& link, const struct stat& target) {
  return link.st_uid == geteuid() || link.st_uid == 0 || link.st_uid == target.st_uid;
}

int FindPathEnd(int start, std::string_view path, PathEnd& end) { return PathWalk().Find(start, path, end); }

int FollowLink(int folder, const Descriptor& link, const struct stat& status, PathEnd& end) {
  return PathWalk().Follow(folder, link, status, end);
}

int OpenFolderAt(int start, std::string_view path, Descriptor& folder) {
  PathEnd end;
  if (const int error = FindPathEnd(start, path, end)) return error;
  if (!S_ISDIR(end.status.st_mode)) return ENOTDIR;
  // Opened through the folder found, never by its name again.
  const int fd = openat(end.found.get(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return errno;
  folder = Descriptor(fd);
  return 0;
}

}  // namespace kalvoro
