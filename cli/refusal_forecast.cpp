#include "refusal_forecast.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>

#include "kalvoro/error.h"

namespace kalvoro::cli {
namespace {

Failure Refusal(int error_code, std::string other_file) {
  return {error_code, InOutErrorMessage(error_code), std::move(other_file)};
}

// PLAN.DXF keeps PLAN.old, a name without a dot NAME.old, as the conversion names backups.
std::string BackupPath(const std::filesystem::path& drawing) {
  const std::string name = drawing.filename().string();
  const std::size_t dot = name.rfind('.');
  const std::string backup = dot == std::string::npos ? name + ".old" : name.substr(0, dot + 1) + "old";
  return (drawing.parent_path() / backup).string();
}

}  // namespace

std::optional<Failure> ForecastRefusal(const std::string& path, const ConversionOptions& options) {
  const std::filesystem::path drawing(path);
  const std::string folder = drawing.has_parent_path() ? drawing.parent_path().string() : ".";
  if (access(folder.c_str(), W_OK | X_OK) != 0) {
    return Refusal(errno == EROFS ? win_error::kWriteProtect : win_error::kAccessDenied, folder);
  }
  // A drawing whose owner may not write it is protected: the conversion leaves it alone.
  struct stat drawing_status {};
  if (stat(path.c_str(), &drawing_status) == 0 && (drawing_status.st_mode & S_IWUSR) == 0) {
    return Refusal(win_error::kAccessDenied, "");
  }
  if (options.backup) {
    const std::string backup = BackupPath(drawing);
    struct stat st {};
    if (stat(backup.c_str(), &st) == 0 && (S_ISDIR(st.st_mode) || (st.st_mode & S_IWUSR) == 0)) {
      return Refusal(win_error::kAccessDenied, backup);
    }
  }
  return std::nullopt;
}

}  // namespace kalvoro::cli
