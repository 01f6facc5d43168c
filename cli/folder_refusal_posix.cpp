#include <unistd.h>

#include <cerrno>

#include "folder_refusal.h"
#include "kalvoro/error.h"

namespace kalvoro::cli {

std::optional<int> FolderRefusal(const std::string& folder) {
  if (access(folder.c_str(), W_OK | X_OK) == 0) return std::nullopt;
  return errno == EROFS ? kalvoro::win_error::kWriteProtect : kalvoro::win_error::kAccessDenied;
}

}  // namespace kalvoro::cli
