#pragma once

#include <string>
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

}  // namespace kalvoro::cli
