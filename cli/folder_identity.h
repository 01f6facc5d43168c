#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace kalvoro::cli {

// A text that is the same for every name of one folder and differs between folders, or
// nothing when the folder cannot be looked at.
std::optional<std::string> FolderIdentity(const std::filesystem::path& folder);

}  // namespace kalvoro::cli
