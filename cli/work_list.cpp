#include "work_list.h"

#include <sys/stat.h>

#include <filesystem>

#include "drawing_list.h"

namespace kalvoro::cli {
namespace {

std::uint64_t SizeOf(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) ? static_cast<std::uint64_t>(st.st_size) : 0;
}

}  // namespace

std::vector<WorkItem> ListWork(const std::vector<std::string>& arguments, bool recursive) {
  std::vector<WorkItem> items;
  for (const std::string& argument : arguments) {
    if (argument == "-") {
      items.push_back({argument, "", true, 0});
    } else if (!std::filesystem::is_directory(argument)) {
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
  const std::filesystem::path file(path);
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  struct stat st {};
  if (stat(folder.c_str(), &st) == 0) {
    return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
  }
  // A folder that cannot be looked at fails its passes anyway; its name keeps them apart.
  return "name:" + folder.lexically_normal().string();
}

}  // namespace kalvoro::cli
