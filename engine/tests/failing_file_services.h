#pragma once

#include <mutex>
#include <set>
#include <string>
#include <string_view>

#include "kalvoro/file_services.h"

namespace kalvoro::testing_support {

// Passes every call to other file services (the system's unless told otherwise), except one
// chosen call, which fails with a chosen error number: the first call of one operation, or
// the call with a given number. It keeps track of the open files, so that a test can see
// that none is left open. A pass reads and writes from different threads, so the count
// and the open files are kept under a lock.
class FailingFileServices : public FileServices {
 public:
  explicit FailingFileServices(FileServices& inner = SystemFileServices()) : inner_(inner) {}

  void Fail(std::string_view operation, OsError error) {
    operation_ = operation;
    error_ = error;
  }

  // Fails the call with number `call`, counted from 1 over every operation that reports
  // an error (ExistsAsFile reports none); 0 fails none.
  void FailCall(int call, OsError error) {
    failing_call_ = call;
    error_ = error;
  }

  int calls() const { return calls_; }
  const std::set<FileHandle>& open_files() const { return open_; }

  bool ExistsAsFile(const std::string& path) override { return inner_.ExistsAsFile(path); }
  OsError CreateExclusive(const std::string& path, FileHandle& file) override {
    return Failing("CreateExclusive") ? error_ : Opened(inner_.CreateExclusive(path, file), file);
  }
  OsError OpenShared(const std::string& path, FileHandle& file) override {
    return Failing("OpenShared") ? error_ : Opened(inner_.OpenShared(path, file), file);
  }
  OsError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) override {
    return Failing("Read") ? error_ : inner_.Read(file, buffer, capacity, count);
  }
  OsError Write(FileHandle file, const char* data, std::size_t size) override {
    if (!Failing("Write")) return inner_.Write(file, data, size);
    // A failing write has written part of its bytes, as one that runs into a full disk has.
    inner_.Write(file, data, size / 2);
    return error_;
  }
  OsError Size(FileHandle file, std::uint64_t& size) override {
    return Failing("Size") ? error_ : inner_.Size(file, size);
  }
  OsError Flush(FileHandle file) override { return Failing("Flush") ? error_ : inner_.Flush(file); }
  OsError Close(FileHandle file) override {
    // A failed close still releases the file, as it does on every system.
    {
      const std::lock_guard lock(mutex_);
      open_.erase(file);
    }
    const OsError result = inner_.Close(file);
    return Failing("Close") ? error_ : result;
  }
  OsError Copy(const std::string& source, const std::string& target) override {
    return Failing("Copy") ? error_ : inner_.Copy(source, target);
  }
  OsError Replace(const std::string& replacement, const std::string& target) override {
    return Failing("Replace") ? error_ : inner_.Replace(replacement, target);
  }
  OsError Delete(const std::string& path) override {
    return Failing("Delete") ? error_ : inner_.Delete(path);
  }
  OsError Attributes(const std::string& path, FileAttributes& attributes) override {
    return Failing("Attributes") ? error_ : inner_.Attributes(path, attributes);
  }

 private:
  bool Failing(std::string_view operation) {
    const std::lock_guard lock(mutex_);
    if (++calls_ == failing_call_) return true;
    if (operation != operation_) return false;
    operation_.clear();
    return true;
  }

  // Takes the handle by reference: it is filled by the call that produced `error`.
  OsError Opened(OsError error, const FileHandle& file) {
    const std::lock_guard lock(mutex_);
    if (error == 0) open_.insert(file);
    return error;
  }

  FileServices& inner_;
  std::string operation_;
  int failing_call_ = 0;
  OsError error_ = 0;
  int calls_ = 0;
  std::mutex mutex_;
  std::set<FileHandle> open_;
};

}  // namespace kalvoro::testing_support
