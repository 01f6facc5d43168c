#pragma once

#include <cstdint>
#include <string_view>

namespace kalvoro {

// A colour direction resolved once, so that a pass does not compare strings per value.
enum class ColorDirection { kSpiritToAutocad, kAutocadToSpirit, kUnchanged };

// "sa" and "as" as in ConvertColor; any other text leaves the colours unchanged.
ColorDirection ParseColorDirection(std::string_view direction);

// The lookup behind ConvertColor, for a direction already resolved.
std::int32_t ConvertColor(ColorDirection direction, std::int32_t color);

}  // namespace kalvoro
