#pragma once

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "kalvoro/error.h"
#include "kalvoro/file_services.h"

namespace kalvoro::testing_support {

// File services over a map from path to content, with the sharing of the real ones: a
// file open for writing can be opened by nobody else, a file open for reading by no writer.
// A pass reads and writes from different threads, so each call holds a lock.
class MemoryFileServices : public FileServices {
 public:
  std::map<std::string, std::string> files;

  bool ExistsAsFile(const std::string& path) override {
    const std::lock_guard lock(mutex_);
    return files.count(path) != 0;
  }

  OsError CreateExclusive(const std::string& path, FileHandle& file) override {
    const std::lock_guard lock(mutex_);
    if (IsOpen(path)) return win_error::kSharingViolation;
    files[path].clear();
    return Open(path, true, file);
  }

  OsError OpenShared(const std::string& path, FileHandle& file) override {
    const std::lock_guard lock(mutex_);
    if (files.count(path) == 0) return win_error::kFileNotFound;
    if (IsOpenForWriting(path)) return win_error::kSharingViolation;
    return Open(path, false, file);
  }

  OsError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) override {
    const std::lock_guard lock(mutex_);
    const auto open = open_.find(file);
    if (open == open_.end()) return kInvalidHandle;
    const std::string& content = files[open->second.path];
    count = std::min(capacity, content.size() - std::min(content.size(), open->second.position));
    std::memcpy(buffer, content.data() + open->second.position, count);
    open->second.position += count;
    return 0;
  }

  OsError Write(FileHandle file, const char* data, std::size_t size) override {
    const std::lock_guard lock(mutex_);
    const auto open = open_.find(file);
    if (open == open_.end() || !open->second.writing) return kInvalidHandle;
    std::string& content = files[open->second.path];
    content.replace(open->second.position, size, data, size);
    open->second.position += size;
    return 0;
  }

  OsError Size(FileHandle file, std::uint64_t& size) override {
    const std::lock_guard lock(mutex_);
    const auto open = open_.find(file);
    if (open == open_.end()) return kInvalidHandle;
    size = files[open->second.path].size();
    return 0;
  }

  OsError Flush(FileHandle file) override {
    const std::lock_guard lock(mutex_);
    return open_.count(file) != 0 ? 0 : kInvalidHandle;
  }

  OsError Close(FileHandle file) override {
    const std::lock_guard lock(mutex_);
    return open_.erase(file) != 0 ? 0 : kInvalidHandle;
  }

  OsError Copy(const std::string& source, const std::string& target) override {
    const std::lock_guard lock(mutex_);
    if (files.count(source) == 0) return win_error::kFileNotFound;
    files[target] = files[source];
    return 0;
  }

  OsError Replace(const std::string& replacement, const std::string& target) override {
    const std::lock_guard lock(mutex_);
    if (files.count(replacement) == 0) return win_error::kFileNotFound;
    files[target] = std::move(files[replacement]);
    files.erase(replacement);
    return 0;
  }

  OsError Delete(const std::string& path) override {
    const std::lock_guard lock(mutex_);
    return files.erase(path) != 0 ? 0 : win_error::kFileNotFound;
  }

  OsError Attributes(const std::string& path, FileAttributes& attributes) override {
    const std::lock_guard lock(mutex_);
    if (files.count(path) == 0) return win_error::kFileNotFound;
    attributes = FileAttributes{};
    return 0;
  }

 private:
  static constexpr OsError kInvalidHandle = 6;  // ERROR_INVALID_HANDLE

  struct OpenFile {
    std::string path;
    bool writing;
    std::size_t position = 0;
  };

  bool IsOpen(const std::string& path) const {
    return std::any_of(open_.begin(), open_.end(), [&](const auto& entry) { return entry.second.path == path; });
  }
  bool IsOpenForWriting(const std::string& path) const {
    return std::any_of(open_.begin(), open_.end(),
                       [&](const auto& entry) { return entry.second.path == path && entry.second.writing; });
  }
  OsError Open(const std::string& path, bool writing, FileHandle& file) {
    file = next_handle_++;
    open_[file] = OpenFile{path, writing};
    return 0;
  }

  std::mutex mutex_;
  std::map<FileHandle, OpenFile> open_;
  FileHandle next_handle_ = 3;
};

}  // namespace kalvoro::testing_support
