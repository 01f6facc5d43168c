#include "drawing_list.h"

#include <algorithm>
#include <filesystem>
#include <system_error>

#include "kalvoro/utf8_path.h"

namespace kalvoro::cli {
namespace {

namespace fs = std::filesystem;

bool HasDxfExtension(const fs::path& path) {
  std::string extension = Utf8FromPath(path.extension());
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return extension == ".dxf";
}

bool IsHidden(const fs::path& path) {
  const std::string name = Utf8FromPath(path.filename());
  return !name.empty() && name.front() == '.';
}

// Adds what lies below `folder`; a subfolder that cannot be read becomes an entry of its own.
void Walk(const fs::path& folder, std::vector<FoundEntry>& found) {
  std::error_code error;
  fs::directory_iterator it(folder, error);
  if (error) {
    found.push_back({Utf8FromPath(folder), error.message()});
    return;
  }
  for (const fs::directory_iterator end; it != end; it.increment(error)) {
    if (error) break;
    const fs::path& path = it->path();
    if (IsHidden(path)) continue;
    std::error_code type_error;
    // Symbolic links to folders are not followed, so a loop of links cannot trap the walk.
    if (it->is_directory(type_error) && !it->is_symlink(type_error)) {
      Walk(path, found);
    } else if (HasDxfExtension(path) && !it->is_directory(type_error)) {
      found.push_back({Utf8FromPath(path), ""});
    }
  }
  if (error) found.push_back({Utf8FromPath(folder), error.message()});
}

}  // namespace

std::vector<FoundEntry> DrawingsBelow(const std::string& directory) {
  std::vector<FoundEntry> found;
  Walk(PathFromUtf8(directory), found);
  std::stable_sort(found.begin(), found.end(),
                   [](const FoundEntry& left, const FoundEntry& right) { return left.path < right.path; });
  return found;
}

}  // namespace kalvoro::cli
