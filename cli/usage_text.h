#pragma once

#include <string>

namespace kalvoro::cli {

// The text of --help, its list of options made from the option table.
std::string UsageText();

}  // namespace kalvoro::cli
