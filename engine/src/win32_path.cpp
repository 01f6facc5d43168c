/*
 * Turns a UTF-8 path into the wide string that Win32 calls take. WidePath converts the text,
 * returns at once a path that already has the long prefix, and otherwise has Windows make it
 * absolute before the length decides on a prefix. Errors are Win32 codes and leave the caller's
 * string as it was.
 */
#include "win32_path.h"

#include <windows.h>

#include <climits>

namespace kalvoro {
namespace {

constexpr std::wstring_view kLongPrefix = L"\\\\?\\";
constexpr std::wstring_view kLongUncPrefix = L"\\\\?\\UNC\\";

OsError WideFromUtf8(const std::string& text, std::wstring& wide) {
  if (text.empty()) return ERROR_INVALID_NAME;
  if (text.size() > INT_MAX) return ERROR_FILENAME_EXCED_RANGE;
  const int length = static_cast<int>(text.size());
  const int count = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, nullptr, 0);
  if (count == 0) return static_cast<OsError>(GetLastError());
  wide.resize(static_cast<std::size_t>(count));
  if (MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, text.data(), length, wide.data(), count) == 0) {
    return static_cast<OsError>(GetLastError());
  }
  return 0;
}

OsError FullPath(const std::wstring& path, std::wstring& full) {
  DWORD capacity = MAX_PATH;
  for (;;) {
    full.resize(capacity);
    const DWORD length = GetFullPathNameW(path.c_str(), capacity, full.data(), nullptr);
    if (length == 0) return static_cast<OsError>(GetLastError());
    if (length < capacity) {
      full.resize(length);
      return 0;
    }
    // When the buffer is too small, the returned length counts the closing null: a full path of
    // 300 characters gives 301 here and 300 in the next round, which fits.
    capacity = length;
  }
}

}  // namespace

OsError WidePath(const std::string& path, std::wstring& wide) {
  std::wstring given;
  if (const OsError error = WideFromUtf8(path, given)) return error;
  // A path that already has the prefix is taken as it is, which is what Windows does too.
  if (given.starts_with(kLongPrefix)) {
    wide = std::move(given);
    return 0;
  }
  std::wstring full;
  if (const OsError error = FullPath(given, full)) return error;
  if (full.size() < MAX_PATH) {
    wide = std::move(full);
  } else if (full.starts_with(L"\\\\")) {
    // \\server\share\a becomes \\?\UNC\server\share\a, the prefix standing in for the first two
    // backslashes.
    wide = std::wstring(kLongUncPrefix) + full.substr(2);
  } else {
    wide = std::wstring(kLongPrefix) + full;
  }
  return 0;
}

}  // namespace kalvoro
