#pragma once

#include <cstdio>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace kalvoro::cli {

// One name of a list file, in UTF-8, or why it could not be read; a name that could not be
// read carries what could be made of it, with U+FFFD for what could not.
struct ListedName {
  std::string name;
  std::string failure;

  bool operator==(const ListedName&) const = default;
};

// Reads one name in the legacy code page of the list into UTF-8; nothing when the name is not
// text in that code page.
using LegacyNameReader = std::function<std::optional<std::string>(std::string_view)>;

// The names of a list file as Windows and POSIX programs write it: UTF-8 (with or without a
// byte order mark) or UTF-16 in either byte order (by its byte order mark); a list that is
// neither, such as one that cmd.exe wrote in the console's code page, is read name by name
// by `legacy`. Each name ends at `separator` (the last one may lack it); with '\n' a CR
// before it ends the name too, since Windows programs end lines with CR LF. Empty names are
// skipped.
std::vector<ListedName> SplitNameList(std::string_view bytes, char separator, const LegacyNameReader& legacy);

// What differs between systems, in name_list_posix.cpp and name_list_windows.cpp.
// Opens the list file named `path` (UTF-8) for reading bytes; null with errno set on failure.
std::FILE* OpenNameListFile(const std::string& path);
// Reads a name of a list that is neither UTF-8 nor UTF-16: in the console's OEM code page on
// Windows, where `dir /b > list.txt` writes it; as the bytes it is on POSIX systems, whose
// names are bytes.
std::optional<std::string> ReadLegacyName(std::string_view bytes);

}  // namespace kalvoro::cli
