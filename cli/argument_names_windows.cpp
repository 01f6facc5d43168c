#include <windows.h>

#include <algorithm>

#include "argument_names.h"
#include "kalvoro/utf8_path.h"

namespace kalvoro::cli {

std::string SystemFullPath(const std::string& name) {
  const std::wstring wide = PathFromUtf8(name).wstring();
  // The size may change between the two calls when another thread changes the current
  // folder; the loop asks again then.
  std::wstring full(MAX_PATH, L'\0');
  for (;;) {
    const DWORD size = GetFullPathNameW(wide.c_str(), static_cast<DWORD>(full.size()), full.data(), nullptr);
    if (size == 0) return name;  // the system gives no meaning to it; opening it fails with the reason
    if (size < full.size()) {
      full.resize(size);
      return Utf8FromPath(full);
    }
    full.resize(size);
  }
}

std::vector<ListedName> ExpandWildcards(const std::string& argument) {
  const std::size_t folder_end = argument.find_last_of("\\/:") + 1;  // 0 when there is no folder part
  if (argument.find_first_of("*?", folder_end) == std::string::npos) return {{argument, ""}};
  const std::wstring pattern = PathFromUtf8(SystemFullPath(argument)).wstring();
  WIN32_FIND_DATAW found;
  const HANDLE search = FindFirstFileExW(pattern.c_str(), FindExInfoBasic, &found, FindExSearchNameMatch, nullptr,
                                         FIND_FIRST_EX_LARGE_FETCH);
  std::vector<std::wstring> names;
  if (search != INVALID_HANDLE_VALUE) {
    do {
      constexpr DWORD kLeftOut = FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;
      if ((found.dwFileAttributes & kLeftOut) == 0) names.emplace_back(found.cFileName);
    } while (FindNextFileW(search, &found));
    FindClose(search);
  }
  if (names.empty()) return {{argument, "No file matches this pattern"}};
  // In the order Explorer and dir show by name, whatever the letter case.
  std::sort(names.begin(), names.end(), [](const std::wstring& left, const std::wstring& right) {
    return CompareStringOrdinal(left.c_str(), -1, right.c_str(), -1, TRUE) == CSTR_LESS_THAN;
  });
  std::vector<ListedName> matches;
  for (const std::wstring& name : names) matches.push_back({argument.substr(0, folder_end) + Utf8FromPath(name), ""});
  return matches;
}

}  // namespace kalvoro::cli
