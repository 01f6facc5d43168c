#include <windows.h>

#include <cstdio>

#include "kalvoro/utf8_path.h"
#include "name_list_text.h"

namespace kalvoro::cli {

std::FILE* OpenNameListFile(const std::string& path) {
  // The narrow fopen would read the name in the ANSI code page.
  return _wfopen(PathFromUtf8(path).c_str(), L"rb");
}

std::optional<std::string> ReadLegacyName(std::string_view bytes) {
  if (bytes.empty()) return std::string();
  const UINT code_page = GetOEMCP();
  const int byte_count = static_cast<int>(bytes.size());
  const int wide_size = MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), byte_count, nullptr, 0);
  if (wide_size <= 0) return std::nullopt;
  std::wstring wide(static_cast<std::size_t>(wide_size), L'\0');
  MultiByteToWideChar(code_page, MB_ERR_INVALID_CHARS, bytes.data(), byte_count, wide.data(), wide_size);
  const int size = WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, nullptr, 0, nullptr, nullptr);
  if (size <= 0) return std::nullopt;
  std::string utf8(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.data(), wide_size, utf8.data(), size, nullptr, nullptr);
  return utf8;
}

}  // namespace kalvoro::cli
