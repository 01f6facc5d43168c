/*
 * Opens the list by its path bytes unchanged and returns every legacy name as it came.
 */
#include <cstdio>

#include "name_list_text.h"

namespace kalvoro::cli {

std::FILE* OpenNameListFile(const std::string& path) { return std::fopen(path.c_str(), "rb"); }

std::optional<std::string> ReadLegacyName(std::string_view bytes) { return std::string(bytes); }

}  // namespace kalvoro::cli
