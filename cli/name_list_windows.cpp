#include <windows.h>

#include <cstdio>
#include <cwchar>

#include "kalvoro/utf8_path.h"
#include "name_list_text.h"

namespace kalvoro::cli {

std::FILE* OpenNameListFile(const std::string& path) {
  // The narrow fopen would read the name in the ANSI code page.
  return _wfopen(PathFromUtf8(path).c_str(), L"rb");
}

namespace {

// The OEM code page that the console of this system writes in. The manifest's UTF-8 active
// code page makes GetOEMCP (and the locale functions) answer UTF-8 for this process alone,
// while cmd.exe still writes the system's OEM code page, which the registry keeps.
UINT ConsoleOemCodePage() {
  const UINT process_code_page = GetOEMCP();
  if (process_code_page != CP_UTF8) return process_code_page;
  wchar_t number[16] = {};
  DWORD size = sizeof number;
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SYSTEM\\CurrentControlSet\\Control\\Nls\\CodePage", L"OEMCP",
                   RRF_RT_REG_SZ, nullptr, number, &size) != ERROR_SUCCESS) {
    return process_code_page;
  }
  const UINT system_code_page = static_cast<UINT>(std::wcstoul(number, nullptr, 10));
  return system_code_page != 0 ? system_code_page : process_code_page;
}

}  // namespace

std::optional<std::string> ReadLegacyName(std::string_view bytes) {
  if (bytes.empty()) return std::string();
  const UINT code_page = ConsoleOemCodePage();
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
