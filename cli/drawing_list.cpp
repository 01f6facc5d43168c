#include "drawing_list.h"

#include <algorithm>
#include <filesystem>

namespace kalvoro::cli {
namespace {

bool HasDxfExtension(const std::filesystem::path& path) {
  std::string extension = path.extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return extension == ".dxf";
}

bool IsHidden(const std::filesystem::path& path) {
  const std::string name = path.filename().string();
  return !name.empty() && name.front() == '.';
}

}  // namespace

std::vector<std::string> DrawingsBelow(const std::string& directory) {
  namespace fs = std::filesystem;
  std::vector<std::string> drawings;
  fs::recursive_directory_iterator it(directory, fs::directory_options::skip_permission_denied);
  for (const fs::recursive_directory_iterator end; it != end; ++it) {
    if (IsHidden(it->path())) {
      if (it->is_directory()) it.disable_recursion_pending();
      continue;
    }
    if (!it->is_directory() && HasDxfExtension(it->path())) drawings.push_back(it->path().string());
  }
  std::sort(drawings.begin(), drawings.end());
  return drawings;
}

}  // namespace kalvoro::cli
