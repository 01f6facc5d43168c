#pragma once

#include <filesystem>
#include <string>

namespace kalvoro {

// The engine names files in UTF-8 on every system; std::filesystem would read a narrow
// string in the Windows ANSI code page instead, so names pass through these two.
inline std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}

inline std::string Utf8FromPath(const std::filesystem::path& path) {
  const std::u8string utf8 = path.u8string();
  return std::string(utf8.begin(), utf8.end());
}

}  // namespace kalvoro
