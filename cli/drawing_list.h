#pragma once

#include <string>
#include <vector>

namespace kalvoro::cli {

// Every *.dxf file below `directory` (the extension in any letter case), hidden files and
// folders skipped, in a stable order.
std::vector<std::string> DrawingsBelow(const std::string& directory);

}  // namespace kalvoro::cli
