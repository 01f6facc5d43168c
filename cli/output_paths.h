#pragma once

#include <string>
#include <vector>

namespace kalvoro::cli {

// Where a run with an output folder writes the drawing `found`, which is the argument
// `argument` itself or lies below the directory `argument`: relative to the output folder,
// its parts separated by "/". A file keeps its name; a drawing below a directory keeps its
// path below that directory, so that the output folder mirrors the tree.
std::string OutputPath(const std::string& argument, const std::string& found);

// The output file `path` (as OutputPath gives it) below the output folder `folder`, as the
// reports name it.
std::string OutputFile(const std::string& folder, const std::string& path);

// The output folder `folder` as the engine is given it: the last of its folders that exists,
// and the path of those below it that do not exist yet, which the run makes (a dry run only
// plans them), each opened as itself.
struct OutputRoot {
  std::string existing;  // "." when no folder of `folder` exists
  std::string missing;   // parts separated by "/", empty when `folder` exists
};
OutputRoot SplitOutputFolder(const std::string& folder);

// The output path `path` (as OutputPath gives it) below the root `root`.
std::string PathBelowRoot(const OutputRoot& root, const std::string& path);

// For each of `paths`, whether an earlier one is the same: the later drawing would find the
// earlier one's output there and fails as an existing file, whichever job comes first.
std::vector<bool> RepeatedPaths(const std::vector<std::string>& paths);

}  // namespace kalvoro::cli
