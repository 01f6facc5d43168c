#pragma once

#include <string>

namespace kalvoro::cli {

// What differs between systems in reading a name given to the program, in
// argument_names_posix.cpp and argument_names_windows.cpp.

// The name the system is asked for when `name` (UTF-8) is meant: on Windows the full path,
// resolved as the system resolves it, since a relative name such as "C:plan.dxf" depends on
// the current folder of its drive, which a folder and a file name joined later would lose;
// `name` itself on POSIX systems, where a relative name means the same to every call.
std::string SystemFullPath(const std::string& name);

}  // namespace kalvoro::cli
