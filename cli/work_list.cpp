#include "work_list.h"

#include <exception>
#include <filesystem>

#include "drawing_list.h"
#include "folder_identity.h"
#include "kalvoro/utf8_path.h"

namespace kalvoro::cli {

std::vector<WorkItem> ListWork(const Options& options) {
  std::vector<WorkItem> items;
  for (const std::string& argument : options.files) {
    if (argument == "-") {
      items.push_back({argument, "", true});
    } else if (!std::filesystem::is_directory(PathFromUtf8(argument))) {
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
  const std::filesystem::path file = PathFromUtf8(path);
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  if (const std::optional<std::string> identity = FolderIdentity(folder)) return *identity;
  // A folder that cannot be looked at fails its passes anyway; its name keeps them apart.
  return "name:" + Utf8FromPath(folder.lexically_normal());
}

}  // namespace kalvoro::cli
