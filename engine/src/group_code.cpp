/*
 * Strips spaces from both ends of a string in place; tabs stay, and an all-space string becomes
 * empty.
 */
#include "group_code.h"

#include <string>

#include "kalvoro/convert.h"

namespace kalvoro {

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
