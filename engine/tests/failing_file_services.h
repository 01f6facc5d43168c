#pragma once

#include <string>
#include <string_view>

#include "kalvoro/file_services.h"

namespace kalvoro::testing_support {

// Passes every call to the system's file services, except the first call of one chosen
// operation, which fails with a chosen error number.
class FailingFileServices : public FileServices {
 public:
  void Fail(std::string_view operation, OsError error) {
    operation_ = operation;
    error_ = error;
  }

  bool ExistsAsFile(const std::string& path) override { return inner_.ExistsAsFile(path); }
  OsError CreateExclusive(const std::string& path, FileHandle& file) override {
    return Failing("CreateExclusive") ? error_ : inner_.CreateExclusive(path, file);
  }
  OsError OpenShared(const std::string& path, FileHandle& file) override {
    return Failing("OpenShared") ? error_ : inner_.OpenShared(path, file);
  }
  OsError Read(FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) override {
    return Failing("Read") ? error_ : inner_.Read(file, buffer, capacity, count);
  }
  OsError Write(FileHandle file, const char* data, std::size_t size) override {
    return Failing("Write") ? error_ : inner_.Write(file, data, size);
  }
  OsError Size(FileHandle file, std::uint64_t& size) override {
    return Failing("Size") ? error_ : inner_.Size(file, size);
  }
  OsError Flush(FileHandle file) override { return Failing("Flush") ? error_ : inner_.Flush(file); }
  OsError Close(FileHandle file) override {
    // A failed close still releases the file, as it does on every system.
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
    if (operation != operation_) return false;
    operation_.clear();
    return true;
  }

  FileServices& inner_ = SystemFileServices();
  std::string operation_;
  OsError error_ = 0;
};

}  // namespace kalvoro::testing_support
