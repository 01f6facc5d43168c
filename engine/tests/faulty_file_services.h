#pragma once

#include <set>

#include "kalvoro/file_services.h"

namespace kalvoro::testing_support {

// Passes every call on to other file services and makes one chosen call fail, as a failing
// drive, a full disk or another program would; it also keeps track of the open files, so
// that a test can see that none is left open.
class FaultyFileServices : public FileServices {
 public:
  explicit FaultyFileServices(FileServices& inner) : inner_(inner) {}

  // Makes the call with number `call` (counted from 1) fail with `error`; 0 fails none.
  void FailCall(int call, OsError error) {
    failing_call_ = call;
    error_ = error;
  }

  // The number of calls that could have failed so far (ExistsAsFile reports no error).
  int calls() const { return calls_; }
  bool fault_injected() const { return failing_call_ != 0 && calls_ >= failing_call_; }
  const std::set<FileHandle>& open_files() const { return open_; }

  bool ExistsAsFile(const std::string& path) override { return inner_.ExistsAsFile(path); }

  OsError CreateExclusive(const std::string& path, FileHandle& file) override {
    if (FailsNow()) return error_;
    const OsError error = inner_.CreateExclusive(path, file);
    return Opened(error, file);
  }

  OsError OpenShared(const std::string& path, FileHandle& file) override {
    if (FailsNow()) return error_;
    const OsError error = inner_.OpenShared(path, file);
    return Opened(error, file);
  }

  OsError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) override {
    if (FailsNow()) return error_;
    return inner_.Read(file, buffer, capacity, count);
  }

  // A failing write has written part of its bytes, as one that runs into a full disk has.
  OsError Write(FileHandle file, const char* data, std::size_t size) override {
    if (FailsNow()) {
      inner_.Write(file, data, size / 2);
      return error_;
    }
    return inner_.Write(file, data, size);
  }

  OsError Size(FileHandle file, std::uint64_t& size) override {
    if (FailsNow()) return error_;
    return inner_.Size(file, size);
  }

  OsError Flush(FileHandle file) override {
    if (FailsNow()) return error_;
    return inner_.Flush(file);
  }

  // A failing close still releases the file, as close() does on Linux.
  OsError Close(FileHandle file) override {
    open_.erase(file);
    const OsError error = inner_.Close(file);
    return FailsNow() ? error_ : error;
  }

  OsError Copy(const std::string& source, const std::string& target) override {
    if (FailsNow()) return error_;
    return inner_.Copy(source, target);
  }

  OsError Replace(const std::string& replacement, const std::string& target) override {
    if (FailsNow()) return error_;
    return inner_.Replace(replacement, target);
  }

  OsError Delete(const std::string& path) override {
    if (FailsNow()) return error_;
    return inner_.Delete(path);
  }

  OsError Attributes(const std::string& path, FileAttributes& attributes) override {
    if (FailsNow()) return error_;
    return inner_.Attributes(path, attributes);
  }

 private:
  bool FailsNow() { return ++calls_ == failing_call_; }

  OsError Opened(OsError error, FileHandle file) {
    if (error == 0) open_.insert(file);
    return error;
  }

  FileServices& inner_;
  int failing_call_ = 0;
  OsError error_ = 0;
  int calls_ = 0;
  std::set<FileHandle> open_;
};

}  // namespace kalvoro::testing_support
