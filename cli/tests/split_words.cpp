/*
 * Splits at any run of whitespace, so quotes group nothing and blank text gives no words.
 */
#include <sstream>

#include "run_program.h"

namespace kalvoro::testing_support {

std::vector<std::string> SplitWords(const std::string& text) {
  std::vector<std::string> words;
  std::istringstream in(text);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

}  // namespace kalvoro::testing_support
