#pragma once

#include <string>
#include <vector>

#include "name_list_text.h"

namespace kalvoro::cli {

// The names in the list file `list` ("-" for standard input), each ended by `separator`
// (the last one may lack it), read as SplitNameList reads them. Throws std::runtime_error
// with the system's reason when the list cannot be read.
std::vector<ListedName> ReadNameList(const std::string& list, char separator);

}  // namespace kalvoro::cli
