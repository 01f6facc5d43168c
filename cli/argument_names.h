#pragma once

#include <string>
#include <vector>

#include "name_list_text.h"

namespace kalvoro::cli {

// What differs between systems in reading a name given to the program, in
// argument_names_posix.cpp and argument_names_windows.cpp.

// The name the system is asked for when `name` (UTF-8) is meant: on Windows the full path,
// resolved as the system resolves it, since a relative name such as "C:plan.dxf" depends on
// the current folder of its drive, which a folder and a file name joined later would lose;
// `name` itself on POSIX systems, where a relative name means the same to every call.
std::string SystemFullPath(const std::string& name);

// The names that the argument `argument` stands for. On Windows, where the shell hands
// wildcards to the program, a last part with `*` or `?` is matched by the system
// (FindFirstFileExW, letter case ignored) against the files of its folder, folders and hidden
// or system files left out, sorted; a pattern that matches nothing is a failure of its own.
// On POSIX systems the shell has expanded the wildcards already: the argument itself.
std::vector<ListedName> ExpandWildcards(const std::string& argument);

}  // namespace kalvoro::cli
