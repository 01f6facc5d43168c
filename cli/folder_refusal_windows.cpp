#include "folder_refusal.h"

namespace kalvoro::cli {

// The read-only attribute of a Windows folder does not stop files being created in it, and
// only the access list decides; the real run meets and reports what it says.
std::optional<int> FolderRefusal(const std::string&) { return std::nullopt; }

}  // namespace kalvoro::cli
