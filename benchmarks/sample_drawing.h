#pragma once

#include <cstdint>
#include <functional>
#include <string_view>

namespace kalvoro::bench {

enum class Layout { kCrLf, kLf, kSingleLine };

// Hands the pieces of a deterministic ASCII DXF drawing of about `size` bytes to `write`:
// a header, then TEXT and LINE entities with Czech text values in Latin II, "%%" control
// codes and right-aligned SPIRIT colour numbers. The single-line layout is one line of
// Czech words without any line end.
void WriteSampleDrawing(std::uint64_t size, Layout layout, const std::function<void(std::string_view)>& write);

}  // namespace kalvoro::bench
