/*
 * Gives a test a directory of its own with a random name and small helpers to fill and inspect it.
 * Names and paths are UTF-8 strings and become std::filesystem paths only where a call needs one.
 * Everything rests on path_, which the constructor sets once and the destructor uses to clear up.
 */
#pragma once

#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <set>
#include <string>

#include "kalvoro/utf8_path.h"

namespace kalvoro::testing_support {

using kalvoro::PathFromUtf8;
using kalvoro::Utf8FromPath;

// A fresh folder for one test, removed with everything in it afterwards.
class ScratchFolder {
 public:
  ScratchFolder() {
    std::random_device random;
    const std::filesystem::path base = std::filesystem::temp_directory_path();
    for (;;) {
      const std::filesystem::path candidate = base / ("kalvoro-test-" + std::to_string(random()));
      // create_directory returns false when the directory is already there, so a number in use
      // leads to another try; other failures throw.
      if (std::filesystem::create_directory(candidate)) {
        path_ = Utf8FromPath(candidate);
        return;
      }
    }
  }
  ~ScratchFolder() {
    std::error_code ignored;
    // Emptying a folder needs write permission, which a test may have taken away. Errors go to
    // `ignored`, because a destructor must not throw.
    std::filesystem::permissions(PathFromUtf8(path_), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ignored);
    std::filesystem::remove_all(PathFromUtf8(path_), ignored);
  }
  // A copy would remove the folder while the other object still uses it.
  ScratchFolder(const ScratchFolder&) = delete;
  ScratchFolder& operator=(const ScratchFolder&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  void Write(const std::string& name, const std::string& content) const {
    // The temporary stream closes at the end of the statement, so the content is handed to the
    // system before Write returns.
    std::ofstream(PathFromUtf8(*this / name), std::ios::binary) << content;
  }
  std::string Read(const std::string& name) const {
    std::ifstream in(PathFromUtf8(*this / name), std::ios::binary);
    // A file that cannot be opened reads as an empty string; Exists tells the two apart.
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  }
  bool Exists(const std::string& name) const {
    std::error_code ignored;
    return std::filesystem::exists(std::filesystem::symlink_status(PathFromUtf8(*this / name), ignored));
  }
  // The names of everything in the folder.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(PathFromUtf8(path_))) {
      names.insert(Utf8FromPath(entry.path().filename()));
    }
    return names;
  }
  // Whether the folder's file system keeps names that differ in letter case apart, as
  // Linux does and Windows does not.
  bool TellsCaseApart() const {
    Write("case.probe", "");
    Write("CASE.PROBE", "");
    // Where case is ignored, the second Write opens the first file again, so the folder lists one
    // of the two names and the sum is 1.
    const bool apart = Exists("case.probe") && Names().count("case.probe") + Names().count("CASE.PROBE") == 2;
    std::error_code ignored;
    // Both probes go away again, so that a later Names() shows the test's own files only.
    std::filesystem::remove(PathFromUtf8(*this / "case.probe"), ignored);
    std::filesystem::remove(PathFromUtf8(*this / "CASE.PROBE"), ignored);
    return apart;
  }

 private:
  std::string path_;
};

}  // namespace kalvoro::testing_support
