#include "work_list.h"

#include <sys/stat.h>

#include <exception>
#include <filesystem>

#include "drawing_list.h"

namespace kalvoro::cli {

std::vector<WorkItem> ListWork(const Options& options) {
  std::vector<WorkItem> items;
  for (const std::string& argument : options.files) {
    if (argument == "-") {
      items.push_back({argument, "", true});
    } else if (!std::filesystem::is_directory(argument)) {
      items.push_back({argument, "", false});
    } else if (!options.recursive) {
      items.push_back({argument, "Is a directory (use -r to convert the drawings below it)", false});
    } else {
      try {
        for (std::string& drawing : DrawingsBelow(argument)) items.push_back({std::move(drawing), "", false});
      } catch (const std::exception& error) {
        items.push_back({argument, error.what(), false});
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
