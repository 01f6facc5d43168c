/*
 * Gives a test a folder of its own under the system's temporary directory and reaches the files in
 * it by name. Reading and writing are binary and throw std::runtime_error when a file cannot be
 * opened or flushed; the destructor removes the folder with its contents. The count of open
 * descriptors stands apart and relies on /proc.
 */
#include "scratch_folder.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace kalvoro::testing_support {

namespace fs = std::filesystem;

ScratchFolder::ScratchFolder() {
  std::string pattern = (fs::temp_directory_path() / "kalvoro-test-XXXXXX").string();
  // mkdtemp replaces the X's in the string itself, so the pattern holds the real name only after
  // this call.
  if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot create " + pattern);
  path_ = pattern;
}

ScratchFolder::~ScratchFolder() {
  // A test may have made parts of the folder read-only; the owner may always undo that.
  std::error_code ignored;
  chmod(path_.c_str(), 0700);
  fs::remove_all(path_, ignored);
}

void ScratchFolder::Write(std::string_view name, std::string_view content) const {
  std::ofstream out(PathOf(name), std::ios::binary | std::ios::trunc);
  out.write(content.data(), static_cast<std::streamsize>(content.size()));
  // The flush brings a failed write to light here; a failed open leaves the stream in the same
  // failed state.
  if (!out.flush()) throw std::runtime_error("cannot write " + PathOf(name));
}

std::string ScratchFolder::Read(std::string_view name) const {
  std::ifstream in(PathOf(name), std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + PathOf(name));
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

bool ScratchFolder::Holds(std::string_view name) const {
  std::error_code ignored;
  // Looks at a link itself and not at its target, so a dangling link counts as held.
  return fs::symlink_status(PathOf(name), ignored).type() != fs::file_type::not_found;
}

std::set<std::string> ScratchFolder::Names() const {
  std::set<std::string> names;
  for (const fs::directory_entry& entry : fs::directory_iterator(path_)) {
    names.insert(entry.path().filename().string());
  }
  return names;
}

// The count includes the descriptor that the listing itself holds open, so compare two counts
// instead of relying on one.
int OpenDescriptorCount() {
  const auto entries = fs::directory_iterator("/proc/self/fd");
  return static_cast<int>(std::distance(fs::begin(entries), fs::end(entries)));
}

}  // namespace kalvoro::testing_support
