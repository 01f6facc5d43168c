#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace kalvoro::cli {

// A drawing found below a folder, or a folder below it that could not be read.
struct FoundEntry {
  std::string path;
  std::string failure;  // why the folder `path` could not be read; empty for a drawing
};

// Every file below `directory` whose extension is ".dxf" in any letter case, skipping hidden
// files and folders, with the folders that cannot be read (`directory` too) among them,
// sorted by path. The folder whose FolderIdentity is `skipped` (where converted copies go)
// is not entered; an empty `skipped` enters every folder.
std::vector<FoundEntry> DrawingsBelow(const std::string& directory, const std::string& skipped = {});

// What the walk does with one entry of a folder.
enum class WalkStep { kSkip, kEnter, kTake };

// The walk's one rule for an entry named `name`: hidden entries (a name starting with a dot,
// and on Windows the hidden or system attribute, as `$RECYCLE.BIN` has) are skipped; a folder
// is entered unless it is a link (a symbolic link, a junction or another reparse point), so
// that a loop of links cannot trap the walk; a file is taken when it is a drawing.
WalkStep StepFor(std::string_view name, bool folder, bool hidden, bool link);

// True when the walk is to pass over `folder`, as DrawingsBelow says of `skipped`.
bool SkippedFolder(const std::filesystem::path& folder, const std::string& skipped);

// Adds what lies below `folder` to `found`, a folder that cannot be read as an entry of its
// own, passing over the folder `skipped`; in drawing_walk_posix.cpp and drawing_walk_windows.cpp.
void WalkFolder(const std::string& folder, const std::string& skipped, std::vector<FoundEntry>& found);

}  // namespace kalvoro::cli
