#pragma once

#include <string>
#include <string_view>

namespace kalvoro::cli {

// `name` as is when it holds no control character; otherwise quoted the way ls shows such
// names ('a'$'\n''b'), so that an error about it stays on one line.
std::string QuoteForTerminal(std::string_view name);

}  // namespace kalvoro::cli
