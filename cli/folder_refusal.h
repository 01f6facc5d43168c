#pragma once

#include <optional>
#include <string>

namespace kalvoro::cli {

// The error a pass would meet on creating files in `folder`, when the system can tell it
// beforehand.
std::optional<int> FolderRefusal(const std::string& folder);

}  // namespace kalvoro::cli
