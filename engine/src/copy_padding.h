#pragma once

#include <cstddef>

namespace kalvoro {

// The input buffer keeps this many readable bytes past its data, and the output buffer
// this much room past its end, so that a short line is copied with one fixed-size move
// rather than a call to memcpy.
inline constexpr std::size_t kCopyPadding = 16;

}  // namespace kalvoro
