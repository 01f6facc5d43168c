#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "name_list_text.h"
#include "options.h"

namespace kalvoro::cli {

// One thing to convert, in the order of the arguments.
struct WorkItem {
  std::string path;              // as given or found below a directory; "-" for the streams
  std::string failure;           // set when the argument failed already while being listed
  bool standard_streams = false;
  std::uint64_t size = 0;        // bytes, for the progress of the whole batch
  std::string file;              // `path` as the system is asked for it (SystemFullPath)
  std::string output;            // with an output folder, where its output goes (OutputPath)
  bool found_below = false;      // found below a directory (-r), not named
};

// The names given, in their order, with every directory replaced by the drawings below it
// (with -r); a name that could not be read stays as a failure of its own. With an
// `output_folder`, each drawing gets its output path, and a walk does not enter that folder.
std::vector<WorkItem> ListWork(const std::vector<ListedName>& names, bool recursive,
                               const std::string& output_folder = {});

// Names the folder that `path` lies in, the same for every spelling of that folder, since
// two passes in one folder would share its temporary file.
std::string FolderKey(const std::string& path);

// The key of each item's folder for RunGroupedInParallel ("-" for the standard streams),
// with the folders that hold names of one file (hard links, links into other folders) joined
// under one key: two passes of one file at once would each lock it while the other rewrites
// it, where one after another the later one finds it converted already.
std::vector<std::string> GroupKeys(const std::vector<WorkItem>& items);

}  // namespace kalvoro::cli
