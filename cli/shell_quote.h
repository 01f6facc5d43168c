#pragma once

#include <string>
#include <string_view>

namespace kalvoro::cli {

// `name` as is when it holds no control character; otherwise quoted the way ls shows such
// names ('a'$'\n''b'), so that an error about it stays on one line and shows what it is.
// Control characters are C0 and DEL, C1 (U+0080 to U+009F, and bytes 0x80 to 0x9F outside
// UTF-8) and the bidirectional controls (U+061C, U+200E, U+200F, U+202A to U+202E, U+2066
// to U+2069); each is written byte by byte in the shell's escapes, so the quoted name gives back its bytes.
std::string QuoteForTerminal(std::string_view name);

}  // namespace kalvoro::cli
