/*
 * Holds the rules for which entries of a folder tree are drawings, and returns what the walk found
 * in sorted order. DrawingsBelow has WalkFolder fill the list; the walk in turn asks StepFor about
 * an entry and SkippedFolder before it enters a folder.
 */
#include "drawing_list.h"

#include <algorithm>
#include <optional>

#include "folder_identity.h"

namespace kalvoro::cli {
namespace {

bool HasDxfExtension(std::string_view name) {
  // Without this check a shorter name would make the unsigned start position wrap.
  if (name.size() < 4) return false;
  std::string extension(name.substr(name.size() - 4));
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(c >= 'A' && c <= 'Z' ? c + 32 : c); });
  return extension == ".dxf";
}

}  // namespace

WalkStep StepFor(std::string_view name, bool folder, bool hidden, bool link) {
  if (hidden || name.starts_with('.')) return WalkStep::kSkip;
  if (folder) return link ? WalkStep::kSkip : WalkStep::kEnter;
  return HasDxfExtension(name) ? WalkStep::kTake : WalkStep::kSkip;
}

bool SkippedFolder(const std::filesystem::path& folder, const std::string& skipped) {
  if (skipped.empty()) return false;
  const std::optional<std::string> identity = FolderIdentity(folder);
  // A folder whose identity cannot be found out is not skipped.
  return identity && *identity == skipped;
}

std::vector<FoundEntry> DrawingsBelow(const std::string& directory, const std::string& skipped) {
  std::vector<FoundEntry> found;
  WalkFolder(directory, skipped, found);
  // Compares bytes, so "B.dxf" comes before "a.dxf".
  std::stable_sort(found.begin(), found.end(),
                   [](const FoundEntry& left, const FoundEntry& right) { return left.path < right.path; });
  return found;
}

}  // namespace kalvoro::cli
