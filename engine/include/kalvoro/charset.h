#pragma once

#include <string_view>

namespace kalvoro {

// The result of looking a code up in one of the two character tables.
struct CharLookup {
  unsigned char code;  // the target, or the code itself when the table has no entry
  bool has_entry;      // tells the entry 0xFB -> 0xFB apart from a code without an entry
};

// The pair of character tables a conversion reads. The classic tables are those every stored
// drawing was converted with; the complete ones also map the not sign, N acute, soft hyphen,
// degree sign, diaeresis and no-break space, keep the angle quotation marks the right way
// round and the dot above a dot above.
enum class CharTables { kClassic, kComplete };

// Looks `code` up in the Latin II -> CP1250 table of `tables` when `direction` is exactly
// "lw", in the CP1250 -> Latin II table for every other direction.
CharLookup LookupChar(std::string_view direction, unsigned char code, CharTables tables = CharTables::kClassic);

// Translates one character code; a code without an entry comes back unchanged.
unsigned char ConvertChar(std::string_view direction, unsigned char code);

}  // namespace kalvoro
