#include "work_list.h"

#include <cstdint>
#include <filesystem>
#include <system_error>

#include "drawing_list.h"
#include "folder_identity.h"
#include "kalvoro/utf8_path.h"

namespace kalvoro::cli {
namespace {

std::uint64_t SizeOf(const std::string& path) {
  std::error_code error;
  const std::filesystem::path native = PathFromUtf8(path);
  if (!std::filesystem::is_regular_file(native, error)) return 0;
  const std::uintmax_t size = std::filesystem::file_size(native, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

std::vector<WorkItem> ListWork(const std::vector<std::string>& arguments, bool recursive) {
  std::vector<WorkItem> items;
  for (const std::string& argument : arguments) {
    if (argument == "-") {
      items.push_back({argument, "", true, 0});
    } else if (!std::filesystem::is_directory(PathFromUtf8(argument))) {
      items.push_back({argument, "", false, SizeOf(argument)});
    } else if (!recursive) {
      items.push_back({argument, "Is a directory (use -r to convert the drawings below it)", false, 0});
    } else {
      for (FoundEntry& entry : DrawingsBelow(argument)) {
        const std::uint64_t size = entry.failure.empty() ? SizeOf(entry.path) : 0;
        items.push_back({std::move(entry.path), std::move(entry.failure), false, size});
      }
    }
  }
  return items;
}

std::string FolderKey(const std::string& path) {
  const std::filesystem::path file = PathFromUtf8(path);
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  if (const std::optional<std::string> identity = FolderIdentity(folder)) return *identity;
  // A folder that cannot be looked at fails its passes anyway; its name keeps them apart.
  return "name:" + Utf8FromPath(folder.lexically_normal());
}

}  // namespace kalvoro::cli
