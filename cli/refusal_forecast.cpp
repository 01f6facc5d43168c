#include "refusal_forecast.h"

#include <filesystem>
#include <system_error>

#include "folder_refusal.h"
#include "kalvoro/error.h"
#include "kalvoro/utf8_path.h"

namespace kalvoro::cli {
namespace {

Failure Refusal(int error_code, std::string other_file) {
  return {error_code, InOutErrorMessage(error_code), std::move(other_file)};
}

// A file whose owner may not write it is protected by the user; a folder in a file's place
// cannot be replaced either.
bool IsProtected(const std::filesystem::path& path, bool folder_counts) {
  std::error_code error;
  const std::filesystem::file_status status = std::filesystem::status(path, error);
  if (error || !std::filesystem::exists(status)) return false;
  if (std::filesystem::is_directory(status)) return folder_counts;
  return (status.permissions() & std::filesystem::perms::owner_write) == std::filesystem::perms::none;
}

std::filesystem::path BackupPath(const std::filesystem::path& drawing) {
  return drawing.parent_path() / PathFromUtf8(BackupName(Utf8FromPath(drawing.filename())));
}

}  // namespace

std::optional<Failure> ForecastRefusal(const std::string& path, const ConversionOptions& options) {
  const std::filesystem::path drawing = PathFromUtf8(path);
  const std::string folder = drawing.has_parent_path() ? Utf8FromPath(drawing.parent_path()) : ".";
  if (const std::optional<int> refusal = FolderRefusal(folder)) return Refusal(*refusal, folder);
  // A drawing whose owner may not write it is protected: the conversion leaves it alone.
  if (IsProtected(drawing, false)) return Refusal(win_error::kAccessDenied, "");
  if (options.backup) {
    const std::filesystem::path backup = BackupPath(drawing);
    if (IsProtected(backup, true)) return Refusal(win_error::kAccessDenied, Utf8FromPath(backup));
  }
  return std::nullopt;
}

}  // namespace kalvoro::cli
