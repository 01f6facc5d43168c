#pragma once

#include <string>
#include <string_view>

#include "file_outcome.h"

namespace kalvoro::cli {

// `bytes` as a JSON string; bytes that are not UTF-8 become U+FFFD.
std::string JsonString(std::string_view bytes);

// One outcome as one line of JSON. A path that is not UTF-8 is also given exactly, in
// base 64, as "path_base64".
std::string JsonLine(const FileOutcome& outcome, bool dry_run);

}  // namespace kalvoro::cli
