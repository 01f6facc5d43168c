#pragma once

#include <cstdint>
#include <string_view>

namespace kalvoro {

// Translates a colour number between the SPIRIT ("sa": SPIRIT -> AutoCAD) and the
// AutoCAD ("as": AutoCAD -> SPIRIT) numberings; a number without an entry, or any
// other direction, comes back unchanged.
std::int32_t ConvertColor(std::string_view direction, std::int32_t color);

}  // namespace kalvoro
