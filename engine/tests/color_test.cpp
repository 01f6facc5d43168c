/*
 * Checks the translation of color numbers in the directions "sa" and "as", by single values and by
 * round trips. A number without an entry comes back unchanged, as does a number given with an
 * unknown direction such as "SA".
 */
#include "kalvoro/color.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string_view>

namespace kalvoro {
namespace {

TEST(ConvertColor, TranslatesTheTwelvePairsAndLeavesTheRest) {
  struct Case {
    std::string_view direction;
    std::int32_t color, expected;
  };
  const Case cases[] = {
      {"sa", 1, 11},  {"sa", 3, 91},   {"sa", 4, 131},  {"sa", 5, 171},  {"sa", 6, 211},
      {"sa", 9, 1},   {"sa", 10, 32},  {"sa", 11, 3},   {"sa", 12, 4},   {"sa", 13, 5},
      {"sa", 14, 6},  {"sa", 15, 9},   {"sa", 0, 0},    {"sa", 2, 2},    {"sa", 7, 7},
      {"sa", 8, 8},   {"sa", 16, 16},  {"sa", 32, 32},  {"sa", 91, 91},  {"sa", 256, 256},
      {"sa", 267, 267}, {"as", 11, 1}, {"as", 32, 10},  {"as", 1, 9},    {"as", 211, 6},
      {"as", 0, 0},   {"as", 2, 2},    {"as", 10, 10},  {"as", 12, 12},  {"as", 15, 15},
      {"as", 256, 256}, {"SA", 1, 1},  {"", 1, 1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ConvertColor(c.direction, c.color), c.expected) << c.direction << " " << c.color;
  }
}

TEST(ConvertColor, EachDirectionUndoesTheOtherOnTheTable) {
  for (const std::int32_t spirit : {1, 3, 4, 5, 6, 9, 10, 11, 12, 13, 14, 15}) {
    EXPECT_EQ(ConvertColor("as", ConvertColor("sa", spirit)), spirit);
  }
  for (const std::int32_t autocad : {11, 91, 131, 171, 211, 1, 32, 3, 4, 5, 6, 9}) {
    EXPECT_EQ(ConvertColor("sa", ConvertColor("as", autocad)), autocad);
  }
  // "sa" leaves 32 alone, but "as" has an entry for it and makes it 10. A number outside the
  // twelve pairs may therefore not survive the round trip.
  EXPECT_EQ(ConvertColor("as", ConvertColor("sa", 32)), 10) << "32 has no SPIRIT entry";
  // 9 becomes 1, and 1 in turn becomes 11, so a color must be translated only once.
  EXPECT_EQ(ConvertColor("sa", ConvertColor("sa", 9)), 11) << "translating twice translates again";
}

}  // namespace
}  // namespace kalvoro
