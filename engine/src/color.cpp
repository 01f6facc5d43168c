#include "kalvoro/color.h"

#include <array>

namespace kalvoro {
namespace {

struct ColorPair {
  std::int32_t spirit;
  std::int32_t autocad;
};

constexpr std::array<ColorPair, 12> kColorPairs = {{
    {1, 11}, {3, 91}, {4, 131}, {5, 171}, {6, 211}, {9, 1},
    {10, 32}, {11, 3}, {12, 4}, {13, 5}, {14, 6}, {15, 9},
}};

}  // namespace

std::int32_t ConvertColor(std::string_view direction, std::int32_t color) {
  const bool spirit_to_autocad = direction == "sa";
  if (!spirit_to_autocad && direction != "as") return color;
  for (const ColorPair& pair : kColorPairs) {
    const std::int32_t from = spirit_to_autocad ? pair.spirit : pair.autocad;
    if (from == color) return spirit_to_autocad ? pair.autocad : pair.spirit;
  }
  return color;
}

}  // namespace kalvoro
