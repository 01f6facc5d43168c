#pragma once

#include "kalvoro/file_services.h"

// File services that pass every call on to others; a subclass overrides the calls it
// wants to watch or change.
class ForwardingFileServices : public kalvoro::FileServices {
 public:
  explicit ForwardingFileServices(kalvoro::FileServices& target = kalvoro::SystemFileServices()) : target_(target) {}

  bool ExistsAsFile(const std::string& path) override { return target_.ExistsAsFile(path); }
  kalvoro::OsError CreateExclusive(const std::string& path, kalvoro::FileHandle& file) override {
    return target_.CreateExclusive(path, file);
  }
  kalvoro::OsError OpenShared(const std::string& path, kalvoro::FileHandle& file) override {
    return target_.OpenShared(path, file);
  }
  kalvoro::OsError Read(kalvoro::FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) override {
    return target_.Read(file, buffer, capacity, count);
  }
  kalvoro::OsError Write(kalvoro::FileHandle file, const char* data, std::size_t size) override {
    return target_.Write(file, data, size);
  }
  kalvoro::OsError Size(kalvoro::FileHandle file, std::uint64_t& size) override { return target_.Size(file, size); }
  kalvoro::OsError Flush(kalvoro::FileHandle file) override { return target_.Flush(file); }
  kalvoro::OsError Close(kalvoro::FileHandle file) override { return target_.Close(file); }
  kalvoro::OsError Copy(const std::string& source, const std::string& target) override {
    return target_.Copy(source, target);
  }
  kalvoro::OsError Replace(const std::string& replacement, const std::string& target) override {
    return target_.Replace(replacement, target);
  }
  kalvoro::OsError Delete(const std::string& path) override { return target_.Delete(path); }
  kalvoro::OsError Attributes(const std::string& path, kalvoro::FileAttributes& attributes) override {
    return target_.Attributes(path, attributes);
  }

 private:
  kalvoro::FileServices& target_;
};
