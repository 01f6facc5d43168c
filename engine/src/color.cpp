/*
 * Keeps both directions of the colour table as lookup arrays worked out at compile time, so that a
 * translation is one range check and one index. The string overload parses its direction on each
 * call and then shares the same lookup.
 */
#include "kalvoro/color.h"

#include <array>
#include <cstddef>

#include "color_direction.h"

namespace kalvoro {
namespace {

struct ColorPair {
  std::int32_t spirit;
  std::int32_t autocad;
};

// Two colours can end up as one, so converting there and back need not restore a number: "sa"
// gives 91 for both 3 and 91, and "as" turns 91 into 3.
constexpr std::array<ColorPair, 12> kColorPairs = {{
    {1, 11}, {3, 91}, {4, 131}, {5, 171}, {6, 211}, {9, 1},
    {10, 32}, {11, 3}, {12, 4}, {13, 5}, {14, 6}, {15, 9},
}};

// Every colour number a pair holds is below 256, so a pass translates by indexing.
constexpr std::int32_t kMappedColors = 256;
using ColorMap = std::array<std::uint8_t, kMappedColors>;

// Starts from the identity, so a colour in no pair, such as 2, maps to itself. Pairs do not chain:
// "sa" takes 1 to 11, not on to 3.
constexpr ColorMap BuildColorMap(ColorDirection direction) {
  ColorMap map{};
  for (std::size_t color = 0; color < map.size(); ++color) map[color] = static_cast<std::uint8_t>(color);
  for (const ColorPair& pair : kColorPairs) {
    if (direction == ColorDirection::kSpiritToAutocad) {
      map[static_cast<std::size_t>(pair.spirit)] = static_cast<std::uint8_t>(pair.autocad);
    } else {
      map[static_cast<std::size_t>(pair.autocad)] = static_cast<std::uint8_t>(pair.spirit);
    }
  }
  return map;
}

constexpr ColorMap kSpiritToAutocad = BuildColorMap(ColorDirection::kSpiritToAutocad);
constexpr ColorMap kAutocadToSpirit = BuildColorMap(ColorDirection::kAutocadToSpirit);

}  // namespace

ColorDirection ParseColorDirection(std::string_view direction) {
  if (direction == "sa") return ColorDirection::kSpiritToAutocad;
  if (direction == "as") return ColorDirection::kAutocadToSpirit;
  return ColorDirection::kUnchanged;
}

std::int32_t ConvertColor(ColorDirection direction, std::int32_t color) {
  if (direction == ColorDirection::kUnchanged || color < 0 || color >= kMappedColors) return color;
  const ColorMap& map = direction == ColorDirection::kSpiritToAutocad ? kSpiritToAutocad : kAutocadToSpirit;
  return map[static_cast<std::size_t>(color)];
}

std::int32_t ConvertColor(std::string_view direction, std::int32_t color) {
  return ConvertColor(ParseColorDirection(direction), color);
}

}  // namespace kalvoro
