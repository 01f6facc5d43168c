#pragma once

#include <string>
#include <vector>

namespace kalvoro::cli {

// The names in the list file `list` ("-" for standard input), each ended by `separator`
// (the last one may lack it); empty names are skipped. Throws std::runtime_error with the
// system's reason when the list cannot be read.
std::vector<std::string> ReadNameList(const std::string& list, char separator);

}  // namespace kalvoro::cli
