#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

namespace kalvoro {

// An error number as Windows reports it (0 for success); the engine keys its messages by
// these numbers on every platform.
using OsError = int;

// An open file of the file services; -1 is no file.
using FileHandle = std::intptr_t;
inline constexpr FileHandle kNoFile = -1;

// The attribute word of a file, as far as the conversion cares.
struct FileAttributes {
  bool read_only = false;  // the owner may not write it: the user protected it
};

// The operating system's file services that a conversion uses. Every call reports a
// Windows error number instead of throwing, so a test can make any single call fail.
class FileServices {
 public:
  virtual ~FileServices() = default;

  // True when `path` names something that exists and is not a directory.
  virtual bool ExistsAsFile(const std::string& path) = 0;

  // Creates or opens the regular file `path` for writing, locked against every other
  // writer and reader-for-writing, then empties it. Never follows a symbolic link.
  virtual OsError CreateExclusive(const std::string& path, FileHandle& file) = 0;

  // Opens the regular file `path` for reading, others may still read but not write it.
  virtual OsError OpenShared(const std::string& path, FileHandle& file) = 0;

  // Reads up to `capacity` bytes; `count` is 0 at the end of the file.
  virtual OsError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) = 0;

  // Writes all `size` bytes.
  virtual OsError Write(FileHandle file, const char* data, std::size_t size) = 0;

  virtual OsError Size(FileHandle file, std::uint64_t& size) = 0;

  // Forces the file's written bytes onto the disk.
  virtual OsError Flush(FileHandle file) = 0;

  virtual OsError Close(FileHandle file) = 0;

  // Copies `source` onto `target`, replacing a target that exists, so that `target` holds
  // either its old content or the whole copy, never a part.
  virtual OsError Copy(const std::string& source, const std::string& target) = 0;

  // Puts the content of `replacement` in place of the file `target`, keeping the
  // target's permissions, and removes `replacement`.
  virtual OsError Replace(const std::string& replacement, const std::string& target) = 0;

  virtual OsError Delete(const std::string& path) = 0;

  virtual OsError Attributes(const std::string& path, FileAttributes& attributes) = 0;
};

// The file services of the system the program runs on.
FileServices& SystemFileServices();

}  // namespace kalvoro
