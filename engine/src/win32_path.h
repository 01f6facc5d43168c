#pragma once

#include <string>

#include "kalvoro/file_services.h"

namespace kalvoro {

// The UTF-16 path that Win32 calls take for the UTF-8 `path` of the engine: made absolute,
// with backslashes, and given the "\\?\" prefix when it is too long for the plain form.
OsError WidePath(const std::string& path, std::wstring& wide);

}  // namespace kalvoro
