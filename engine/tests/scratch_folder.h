#pragma once

#include <filesystem>
#include <set>
#include <string>
#include <string_view>

namespace kalvoro::testing_support {

// A fresh folder of its own for one test, removed with everything in it at the end.
class ScratchFolder {
 public:
  ScratchFolder();
  ~ScratchFolder();
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string PathOf(std::string_view name) const { return path_ + "/" + std::string(name); }

  void Write(std::string_view name, std::string_view content) const;
  std::string Read(std::string_view name) const;
  bool Holds(std::string_view name) const;
  // The names of everything in the folder.
  std::set<std::string> Names() const;

 private:
  std::string path_;
};

// The number of file descriptors this process has open.
int OpenDescriptorCount();

}  // namespace kalvoro::testing_support
