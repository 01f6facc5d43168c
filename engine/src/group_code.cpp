#include "group_code.h"

#include <string>

#include "kalvoro/convert.h"

namespace kalvoro {

GroupCode KindOfGroupCode(int number) {
  switch (number) {
    case 1: return GroupCode::kText;
    case 3: return GroupCode::kTextChunk;
    case 9: return GroupCode::kVariableName;
    case 62: return GroupCode::kColor;
    // Prompts and tags, line type, style and layer names, comments, and the strings,
    // application and layer names of extended data.
    case 2: case 4: case 6: case 7: case 8: case 999: case 1000: case 1001: case 1003:
      return GroupCode::kName;
    default: break;
  }
  // Arbitrary text (300-309), layout names (410-419), colour names (430-439), more text (470-479).
  const bool text_range = (number >= 300 && number <= 309) || (number >= 410 && number <= 419) ||
                          (number >= 430 && number <= 439) || (number >= 470 && number <= 479);
  return text_range ? GroupCode::kName : GroupCode::kOther;
}

void TrimSpaces(std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  const std::size_t last = text.find_last_not_of(' ');
  text = text.substr(first, last - first + 1);
}

}  // namespace kalvoro
