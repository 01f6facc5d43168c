#include "drawing_list.h"

#include <algorithm>
#include <filesystem>

#include "kalvoro/utf8_path.h"

namespace kalvoro::cli {
namespace {

bool HasDxfExtension(const std::filesystem::path& path) {
  std::string extension = Utf8FromPath(path.extension());
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return extension == ".dxf";
}

bool IsHidden(const std::filesystem::path& path) {
  const std::string name = Utf8FromPath(path.filename());
  return !name.empty() && name.front() == '.';
}

}  // namespace

std::vector<std::string> DrawingsBelow(const std::string& directory) {
  namespace fs = std::filesystem;
  std::vector<std::string> drawings;
  fs::recursive_directory_iterator it(PathFromUtf8(directory), fs::directory_options::skip_permission_denied);
  for (const fs::recursive_directory_iterator end; it != end; ++it) {
    if (IsHidden(it->path())) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_directory() && HasDxfExtension(it->path())) drawings.push_back(Utf8FromPath(it->path()));
  }
  std::sort(drawings.begin(), drawings.end());
  return drawings;
}

}  // namespace kalvoro::cli
