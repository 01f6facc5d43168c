#include "kalvoro/charset.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

namespace kalvoro {
namespace {

struct Case {
  std::string_view direction;
  unsigned char code;
  unsigned char expected;
  bool has_entry;
};

TEST(ConvertChar, KnownCodes) {
  const Case cases[] = {
      {"lw", 0xFB, 0xFB, true},  {"wl", 0xFB, 0xFB, true},  {"lw", 0xAA, 0xAA, false},
      {"wl", 0x80, 0x80, false}, {"lw", 0xAE, 0xBB, true},  {"lw", 0xAF, 0xAB, true},
      {"lw", 0xFA, 0xB7, true},  {"lw", 0x80, 0xC7, true},  {"lw", 0xFD, 0xF8, true},
      {"lw", 0xFE, 0xFE, false}, {"lw", 0xFF, 0xFF, false}, {"wl", 0xAB, 0xAF, true},
      {"wl", 0xBB, 0xAE, true},  {"wl", 0xB7, 0xFA, true},  {"wl", 0xFF, 0xFA, true},
      {"wl", 0x8A, 0xE6, true},  {"lw", 0x9F, 0xE8, true},  {"wl", 0xDD, 0xED, true},
      {"lw", 0xE3, 0xE3, false}, {"wl", 0xD1, 0xD1, false}, {"wl", 0xA0, 0xA0, false},
      // Any direction but exactly "lw" reads the CP1250 -> Latin II table.
      {"", 0x8A, 0xE6, true},    {"LW", 0x8A, 0xE6, true},  {"lw ", 0x8A, 0xE6, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.direction << " 0x" << std::hex << int{c.code});
    const CharLookup lookup = LookupChar(c.direction, c.code);
    EXPECT_EQ(lookup.code, c.expected);
    EXPECT_EQ(lookup.has_entry, c.has_entry);
    EXPECT_EQ(ConvertChar(c.direction, c.code), c.expected);
  }
}

TEST(ConvertChar, CodesBelow0x80HaveNoEntryInEitherTable) {
  for (unsigned code = 0; code < 0x80; ++code) {
    for (const char* direction : {"lw", "wl"}) {
      const CharLookup lookup = LookupChar(direction, static_cast<unsigned char>(code));
      EXPECT_EQ(lookup.code, code);
      EXPECT_FALSE(lookup.has_entry);
    }
  }
}

TEST(ConvertChar, TablesHoldTheirEntriesWithinTheirRanges) {
  struct Table {
    std::string_view direction;
    int entries;
    unsigned first, last;
  };
  for (const Table& table : {Table{"lw", 93, 0x80, 0xFD}, Table{"wl", 94, 0x8A, 0xFF}}) {
    int entries = 0;
    for (unsigned code = 0; code < 256; ++code) {
      const CharLookup lookup = LookupChar(table.direction, static_cast<unsigned char>(code));
      if (!lookup.has_entry) continue;
      ++entries;
      EXPECT_GE(code, table.first);
      EXPECT_LE(code, table.last);
      EXPECT_GE(lookup.code, 0x80);
      EXPECT_EQ(lookup.code == code, code == 0xFB) << "only 0xFB maps onto itself";
    }
    EXPECT_EQ(entries, table.entries) << table.direction;
  }
}

TEST(ConvertChar, TablesUndoEachOther) {
  for (unsigned code = 0x80; code < 256; ++code) {
    const auto c = static_cast<unsigned char>(code);
    const CharLookup forward = LookupChar("lw", c);
    if (forward.has_entry) {
      EXPECT_EQ(ConvertChar("wl", forward.code), c) << "lw entry 0x" << std::hex << code;
    }
    const CharLookup backward = LookupChar("wl", c);
    if (backward.has_entry && c != 0xFF) {
      EXPECT_EQ(ConvertChar("lw", backward.code), c) << "wl entry 0x" << std::hex << code;
    }
  }
}

TEST(ConvertChar, OnlyTheDotAboveIsTheTargetOfTwoEntries) {
  std::multiset<unsigned> targets;
  for (unsigned code = 0x80; code < 256; ++code) {
    const CharLookup lookup = LookupChar("wl", static_cast<unsigned char>(code));
    if (lookup.has_entry) targets.insert(lookup.code);
  }
  for (const unsigned target : targets) {
    EXPECT_EQ(targets.count(target), target == 0xFA ? 2u : 1u) << std::hex << target;
  }
}

}  // namespace
}  // namespace kalvoro
