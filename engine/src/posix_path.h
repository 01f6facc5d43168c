#pragma once

#include <sys/stat.h>

#include <string>
#include <string_view>
#include <utility>

namespace kalvoro {

// A descriptor that is closed when it goes.
class Descriptor {
 public:
  Descriptor() = default;
  explicit Descriptor(int fd) : fd_(fd) {}
  ~Descriptor() { Reset(); }
  Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
  Descriptor& operator=(Descriptor&& other) noexcept {
    if (this != &other) {
      Reset();
      fd_ = std::exchange(other.fd_, -1);
    }
    return *this;
  }
  Descriptor(const Descriptor&) = delete;
  Descriptor& operator=(const Descriptor&) = delete;

  int get() const { return fd_; }
  int Release() { return std::exchange(fd_, -1); }
  void Reset();

 private:
  int fd_ = -1;
};

// Where a path ends once every symbolic link on its way has been followed: the folder that
// holds what it names, the name there, which is never a link, and what that name held.
struct PathEnd {
  Descriptor folder;  // opened only to name things in it (O_PATH)
  std::string name;   // "." when the path is its starting folder itself
  Descriptor found;   // what the name held when it was reached (O_PATH)
  struct stat status {};
};

// The owner rule for every symbolic link on a path the pass follows: the link belongs to
// the converting user, to root, or to the owner of what it leads to. A link that a third
// user planted, in a shared folder or anywhere above it, must not lead the pass to files
// of someone else.
bool MayFollowLink(const struct stat& link, const struct stat& target);

// Follows `path` from the folder `start` (AT_FDCWD for the current folder; an absolute path
// starts at "/"): every name is looked up relative to the folder before it without the
// system following links, and a link met on the way (a folder's or the last name's, each
// link of a chain) is followed only when MayFollowLink allows it, else EACCES. Returns 0 or
// an errno value; ELOOP after 40 links.
int FindPathEnd(int start, std::string_view path, PathEnd& end);

// Where the symbolic link `link`, found in `folder`, leads, as FindPathEnd would follow it.
int FollowLink(int folder, const Descriptor& link, const struct stat& status, PathEnd& end);

// Opens the folder `path`, found as FindPathEnd finds it, for reading; an errno value.
int OpenFolderAt(int start, std::string_view path, Descriptor& folder);

}  // namespace kalvoro
