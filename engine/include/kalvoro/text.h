#pragma once

#include <string>
#include <string_view>

#include "kalvoro/charset.h"

namespace kalvoro {

// Translates one DXF text value in place. Direction "lw" (Latin II -> CP1250) also
// resolves the "%%nnn" and "%%c" control codes; every other direction maps
// character by character with the CP1250 -> Latin II table. With the complete tables
// "%%c" is left as it is written.
void ConvertText(std::string_view direction, std::string& text, CharTables tables = CharTables::kClassic);

}  // namespace kalvoro
