/*
 * Works out where converted copies go: a path below the output folder for each drawing, the part
 * of that folder that exists, and which paths collide. Relative paths are built with '/' on every
 * system; OutputFile turns them into the native form.
 */
#include "output_paths.h"

#include <filesystem>
#include <set>
#include <system_error>

#include "kalvoro/utf8_path.h"

namespace kalvoro::cli {

std::string OutputPath(const std::string& argument, const std::string& found) {
  const std::filesystem::path file = PathFromUtf8(found);
  const std::filesystem::path below =
      found == argument ? file.filename() : file.lexically_relative(PathFromUtf8(argument));
  std::string path;
  for (const std::filesystem::path& part : below) {
    if (part.empty()) continue;
    path += (path.empty() ? "" : "/") + Utf8FromPath(part);
  }
  return path;
}

std::string OutputFile(const std::string& folder, const std::string& path) {
  return Utf8FromPath((PathFromUtf8(folder) / PathFromUtf8(path)).make_preferred());
}

OutputRoot SplitOutputFolder(const std::string& folder) {
  std::filesystem::path existing = PathFromUtf8(folder).lexically_normal();
  // A trailing slash, as in "out/", leaves an empty file name that would stop the climb below from
  // naming "out"; a bare root is kept.
  if (!existing.has_filename() && existing.has_relative_path()) existing = existing.parent_path();
  std::string missing;
  std::error_code error;
  // A name that is there, a link included, is the engine's to open or to refuse.
  while (existing.has_relative_path() && existing.filename() != ".." &&
         !std::filesystem::exists(std::filesystem::symlink_status(existing, error))) {
    // Climbing from the end, each name goes in front: for "out/a/b" with only "out" present,
    // missing grows from "b" to "a/b".
    missing = Utf8FromPath(existing.filename()) + (missing.empty() ? "" : "/") + missing;
    existing = existing.parent_path();
  }
  return {existing.empty() ? "." : Utf8FromPath(existing), missing};
}

std::string PathBelowRoot(const OutputRoot& root, const std::string& path) {
  return root.missing.empty() ? path : root.missing + "/" + path;
}

std::vector<bool> RepeatedPaths(const std::vector<std::string>& paths) {
  std::set<std::string> seen;
  std::vector<bool> repeated;
  // The first use of a path is not marked: "a", "b", "a" gives false, false, true.
  for (const std::string& path : paths) repeated.push_back(!path.empty() && !seen.insert(path).second);
  return repeated;
}

}  // namespace kalvoro::cli
