#pragma once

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
// sorted by path.
std::vector<FoundEntry> DrawingsBelow(const std::string& directory);

// What the walk does with one entry of a folder.
enum class WalkStep { kSkip, kEnter, kTake };

// The walk's one rule for an entry named `name`: hidden entries (a name starting with a dot,
// and on Windows the hidden or system attribute, as `$RECYCLE.BIN` has) are skipped; a folder
// is entered unless it is a link (a symbolic link, a junction or another reparse point), so
// that a loop of links cannot trap the walk; a file is taken when it is a drawing.
WalkStep StepFor(std::string_view name, bool folder, bool hidden, bool link);

// Adds what lies below `folder` to `found`, a folder that cannot be read as an entry of its
// own; in drawing_walk_posix.cpp and drawing_walk_windows.cpp.
void WalkFolder(const std::string& folder, std::vector<FoundEntry>& found);

}  // namespace kalvoro::cli
