#include <sys/stat.h>

#include "folder_identity.h"

namespace kalvoro::cli {

std::optional<std::string> FolderIdentity(const std::filesystem::path& folder) {
  struct stat st {};
  if (stat(folder.c_str(), &st) != 0) return std::nullopt;
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

}  // namespace kalvoro::cli
