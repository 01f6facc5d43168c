/*
 * Turns the names on the command line into a flat list of work items and decides which of them
 * must not be converted side by side. ListWork comes first and keeps the order of its arguments,
 * and a name that failed stays in the list as an item with its failure text. GroupKeys then takes
 * that list and returns one key per item at the same index, so the two vectors must stay in step.
 * Items with equal keys belong to one group.
 */
#include "work_list.h"

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <system_error>

#include "argument_names.h"
#include "drawing_list.h"
#include "folder_identity.h"
#include "kalvoro/utf8_path.h"
#include "output_paths.h"

namespace kalvoro::cli {
namespace {

// Gives 0 for a missing name, for anything but a regular file and on any error, so a bad name adds
// nothing to the total.
std::uint64_t SizeOf(const std::string& path) {
  std::error_code error;
  const std::filesystem::path native = PathFromUtf8(path);
  if (!std::filesystem::is_regular_file(native, error)) return 0;
  const std::uintmax_t size = std::filesystem::file_size(native, error);
  return error ? 0 : static_cast<std::uint64_t>(size);
}

}  // namespace

std::vector<WorkItem> ListWork(const std::vector<ListedName>& names, bool recursive, const std::string& output_folder) {
  // An output folder that does not exist yet lies in no folder the walk enters.
  const std::string skipped =
      output_folder.empty() ? "" : FolderIdentity(PathFromUtf8(SystemFullPath(output_folder))).value_or("");
  const auto output_of = [&](const std::string& argument, const std::string& found) {
    return output_folder.empty() ? std::string() : OutputPath(argument, found);
  };
  std::vector<WorkItem> items;
  for (const auto& [argument, failure] : names) {
    if (!failure.empty()) {
      items.push_back({argument, failure, false, 0, argument, ""});
      continue;
    }
    if (argument == "-") {
      items.push_back({argument, "", true, 0, argument, ""});
      continue;
    }
    const std::string file = SystemFullPath(argument);
    std::error_code error;
    // A name that does not exist is no directory either, so it becomes an ordinary item of size 0
    // with no failure set.
    if (!std::filesystem::is_directory(PathFromUtf8(file), error)) {
      items.push_back({argument, "", false, SizeOf(file), file, output_of(argument, argument)});
    } else if (!recursive) {
      items.push_back({argument, "Is a directory (use -r to convert the drawings below it)", false, 0, file, ""});
    } else {
      for (FoundEntry& entry : DrawingsBelow(argument, skipped)) {
        // The full path, size and output are worked out first, because the next statement moves
        // the strings out of `entry`.
        std::string found = SystemFullPath(entry.path);
        const std::uint64_t size = entry.failure.empty() ? SizeOf(found) : 0;
        std::string output = entry.failure.empty() ? output_of(argument, entry.path) : std::string();
        items.push_back({std::move(entry.path), std::move(entry.failure), false, size, std::move(found), std::move(output), true});
      }
    }
  }
  return items;
}

std::string FolderKey(const std::string& path) {
  const std::filesystem::path file = PathFromUtf8(path);
  // A bare name such as "a.dxf" has no parent path and lies in the current folder.
  const std::filesystem::path folder = file.has_parent_path() ? file.parent_path() : ".";
  if (const std::optional<std::string> identity = FolderIdentity(folder)) return *identity;
  // A folder that cannot be looked at fails its passes anyway; its name keeps them apart.
  return "name:" + Utf8FromPath(folder.lexically_normal());
}

std::vector<std::string> GroupKeys(const std::vector<WorkItem>& items) {
  // Folders joined by a file they share point, through `joined_to`, to one of them.
  std::map<std::string, std::string> joined_to;
  // Follows the links to a key that has none: with C joined to B and B to A, C gives A. It ends
  // because links are only made between two different representatives, which never closes a
  // circle.
  const auto representative = [&](std::string key) {
    for (auto found = joined_to.find(key); found != joined_to.end(); found = joined_to.find(key)) {
      key = found->second;
    }
    return key;
  };
  std::map<std::string, std::string> folder_of_file;
  std::vector<std::string> keys;
  for (const WorkItem& item : items) {
    if (item.standard_streams) {
      keys.emplace_back("-");
      continue;
    }
    keys.push_back(FolderKey(item.file));
    const std::optional<std::string> file = FolderIdentity(PathFromUtf8(item.file));
    if (!file) continue;
    // emplace keeps the folder where the file was first seen. If folder A holds a file and B a
    // second name of it, B is joined to A.
    const auto [seen, first_time] = folder_of_file.emplace(*file, keys.back());
    const std::string earlier = representative(seen->second);
    const std::string current = representative(keys.back());
    if (!first_time && earlier != current) joined_to[current] = earlier;
  }
  // A second pass is needed, since a later item may join folders whose keys were stored earlier.
  for (std::string& key : keys) key = representative(key);
  return keys;
}

}  // namespace kalvoro::cli
