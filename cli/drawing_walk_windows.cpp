/*
 * Walks a folder tree depth first with the Win32 find functions. Each folder travels under two
 * names, the long form for the system calls and the shown form for the results, and both grow by
 * the same entry name on the way down. A folder that cannot be opened or read to its end becomes
 * an entry with the system's message.
 */
#include <windows.h>

#include <string>
#include <system_error>

#include "argument_names.h"
#include "drawing_list.h"
#include "kalvoro/utf8_path.h"

namespace kalvoro::cli {
namespace {

// `folder` in the form that reaches beyond MAX_PATH: the full path behind "\\?\", or
// "\\?\UNC\" for a share.
std::wstring LongForm(const std::string& folder) {
  // Windows does not resolve "..", "." or "/" behind the prefix, so the path has to be made full
  // first.
  std::wstring full = PathFromUtf8(SystemFullPath(folder)).wstring();
  if (full.starts_with(LR"(\\?\)")) return full;
  // `\\server\share` becomes `\\?\UNC\server\share`. The check above must come first, since a
  // prefixed path starts with two backslashes as well.
  if (full.starts_with(LR"(\\)")) return LR"(\\?\UNC\)" + full.substr(2);
  return LR"(\\?\)" + full;
}

std::string Message(DWORD error) { return std::system_category().message(static_cast<int>(error)); }

// `shown` is the folder as the user named it, for the reports; `folder` its long form.
void Walk(const std::wstring& folder, const std::string& shown, const std::string& skipped,
          std::vector<FoundEntry>& found) {
  WIN32_FIND_DATAW entry;
  const HANDLE search = FindFirstFileExW((folder + L"\\*").c_str(), FindExInfoBasic, &entry, FindExSearchNameMatch,
                                         nullptr, FIND_FIRST_EX_LARGE_FETCH);
  if (search == INVALID_HANDLE_VALUE) {
    found.push_back({shown, Message(GetLastError())});
    return;
  }
  // "plans" gets a backslash, but "C:" does not: "C:\a.dxf" would name the root of the drive, not
  // its current folder.
  const std::string prefix = shown.ends_with('\\') || shown.ends_with('/') || shown.ends_with(':') ? shown : shown + "\\";
  do {
    const std::wstring name = entry.cFileName;
    if (name == L"." || name == L"..") continue;
    const DWORD attributes = entry.dwFileAttributes;
    const std::string utf8_name = Utf8FromPath(name);
    switch (StepFor(utf8_name, (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0,
                    (attributes & (FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM)) != 0,
                    (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0)) {
      case WalkStep::kEnter:
        if (!SkippedFolder(folder + L"\\" + name, skipped)) Walk(folder + L"\\" + name, prefix + utf8_name, skipped, found);
        break;
      case WalkStep::kTake: found.push_back({prefix + utf8_name, ""}); break;
      case WalkStep::kSkip: break;
    }
  } while (FindNextFileW(search, &entry));
  // Read before FindClose, which may overwrite the error. ERROR_NO_MORE_FILES is the normal end of
  // a listing.
  const DWORD error = GetLastError();
  FindClose(search);
  if (error != ERROR_NO_MORE_FILES) found.push_back({shown, Message(error)});
}

}  // namespace

void WalkFolder(const std::string& folder, const std::string& skipped, std::vector<FoundEntry>& found) {
  Walk(LongForm(folder), folder, skipped, found);
}

}  // namespace kalvoro::cli
