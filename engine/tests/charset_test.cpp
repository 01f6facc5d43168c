/*
 * Checks the conversion of single bytes between Latin II and CP1250, in the directions "lw" and
 * "wl", for the classic and the complete tables. Known codes come first; sweeps over the code
 * range then check how many entries a table has, where they lie and whether one direction undoes
 * the other. The classic tables are written out here as literal arrays, so that one changed entry
 * in the library shows as a mismatch. The complete tables are held against the classic ones and a
 * short list of characters in which the two sets may differ.
 */
#include "kalvoro/charset.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <string>

#include "kalvoro/text.h"

namespace kalvoro {
namespace {

// `has_entry` tells a code that maps onto itself from one that is left alone for want of an entry:
// in "lw", 0xFB gives 0xFB with an entry, 0xAA gives 0xAA without one.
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
    // ConvertChar gives no flag, so a code without an entry has to come back from it unchanged.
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
    // The counter is wider than a byte on purpose: an unsigned char would wrap from 255 to 0 and
    // the loop would never end.
    for (unsigned code = 0; code < 256; ++code) {
      const CharLookup lookup = LookupChar(table.direction, static_cast<unsigned char>(code));
      if (!lookup.has_entry) continue;
      ++entries;
      EXPECT_GE(code, table.first);
      EXPECT_LE(code, table.last);
      EXPECT_GE(lookup.code, 0x80);
      // Comparing two truth values checks both sides at once: 0xFB must map onto itself, and no
      // other entry may.
      EXPECT_EQ(lookup.code == code, code == 0xFB) << "only 0xFB maps onto itself";
    }
    // The count catches an entry lost or added inside the range, which the bounds above let pass.
    // "wl" has one entry more than "lw" because 0xB7 and 0xFF share the target 0xFA.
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
    // 0xFF cannot make the round trip: it becomes 0xFA, and 0xFA comes back as 0xB7.
    if (backward.has_entry && c != 0xFF) {
      EXPECT_EQ(ConvertChar("lw", backward.code), c) << "wl entry 0x" << std::hex << code;
    }
  }
}

TEST(ConvertChar, OnlyTheDotAboveIsTheTargetOfTwoEntries) {
  // A multiset keeps equal targets apart, so its count is the number of codes that lead to a
  // target. For 0xFA that is two, from 0xB7 and 0xFF.
  std::multiset<unsigned> targets;
  for (unsigned code = 0x80; code < 256; ++code) {
    const CharLookup lookup = LookupChar("wl", static_cast<unsigned char>(code));
    if (lookup.has_entry) targets.insert(lookup.code);
  }
  for (const unsigned target : targets) {
    EXPECT_EQ(targets.count(target), target == 0xFA ? 2u : 1u) << std::hex << target;
  }
}

// The classic tables as stored drawings were converted with, upper half only; 0 marks a code
// without an entry.
constexpr std::array<unsigned char, 128> kClassicLatin2ToCp1250 = {
0xC7, 0xFC, 0xE9, 0xE2, 0xE4, 0xF9, 0xE6, 0xE7, 0xB3, 0xEB, 0xD5, 0xF5, 0xEE, 0x8F, 0xC4, 0xC6,
      0xC9, 0xC5, 0xE5, 0xF4, 0xF6, 0xBC, 0xBE, 0x8C, 0x9C, 0xD6, 0xDC, 0x8D, 0x9D, 0xA3, 0xD7, 0xE8,
      0xE1, 0xED, 0xF3, 0xFA, 0xA5, 0xB9, 0x8E, 0x9E, 0xCA, 0xEA, 0, 0x9F, 0xC8, 0xBA, 0xBB, 0xAB,
      0, 0, 0, 0, 0, 0xC1, 0xC2, 0xCC, 0xAA, 0, 0, 0, 0, 0xAF, 0xBF, 0,
      0, 0, 0, 0, 0, 0, 0xC3, 0xE3, 0, 0, 0, 0, 0, 0, 0, 0xA4,
      0xF0, 0xD0, 0xCF, 0xCB, 0xEF, 0xD2, 0xCD, 0xCE, 0xEC, 0, 0, 0, 0, 0xDE, 0xD9, 0,
      0xD3, 0xDF, 0xD4, 0, 0xF1, 0xF2, 0x8A, 0x9A, 0xC0, 0xDA, 0xE0, 0xDB, 0xFD, 0xDD, 0xFE, 0xB4,
      0, 0xBD, 0xB2, 0xA1, 0xA2, 0xA7, 0xF7, 0xB8, 0, 0, 0xB7, 0xFB, 0xD8, 0xF8, 0, 0,
};

// The index is the code less 0x80: the first entry, 0xE6, stands at index 10 and so belongs to
// code 0x8A.
constexpr std::array<unsigned char, 128> kClassicCp1250ToLatin2 = {
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE6, 0, 0x97, 0x9B, 0xA6, 0x8D,
      0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xE7, 0, 0x98, 0x9C, 0xA7, 0xAB,
      0, 0xF3, 0xF4, 0x9D, 0xCF, 0xA4, 0, 0xF5, 0, 0, 0xB8, 0xAF, 0, 0, 0, 0xBD,
      0, 0, 0xF2, 0x88, 0xEF, 0, 0, 0xFA, 0xF7, 0xA5, 0xAD, 0xAE, 0x95, 0xF1, 0x96, 0xBE,
      0xE8, 0xB5, 0xB6, 0xC6, 0x8E, 0x91, 0x8F, 0x80, 0xAC, 0x90, 0xA8, 0xD3, 0xB7, 0xD6, 0xD7, 0xD2,
      0xD1, 0, 0xD5, 0xE0, 0xE2, 0x8A, 0x99, 0x9E, 0xFC, 0xDE, 0xE9, 0xEB, 0x9A, 0xED, 0xDD, 0xE1,
      0xEA, 0xA0, 0x83, 0xC7, 0x84, 0x92, 0x86, 0x87, 0x9F, 0x82, 0xA9, 0x89, 0xD8, 0xA1, 0x8C, 0xD4,
      0xD0, 0xE4, 0xE5, 0xA2, 0x93, 0x8B, 0x94, 0xF6, 0xFD, 0x85, 0xA3, 0xFB, 0x81, 0xEC, 0xEE, 0xFA,
};

// Refers to its array and does not copy it. The arrays have static storage, without which a
// constexpr table could not hold such references.
struct ClassicTable {
  std::string_view direction;
  const std::array<unsigned char, 128>& upper_half;
};
constexpr ClassicTable kClassicTables[] = {{"lw", kClassicLatin2ToCp1250}, {"wl", kClassicCp1250ToLatin2}};

TEST(ClassicTables, EveryCodeMapsAsStoredDrawingsWereConverted) {
  for (const ClassicTable& table : kClassicTables) {
    SCOPED_TRACE(table.direction);
    std::string every_code, expected_text;
    for (unsigned code = 0; code < 256; ++code) {
      const auto c = static_cast<unsigned char>(code);
      // Codes below 0x80 have no place in the array and must not index it. Zero can mark a missing
      // entry because each real target is 0x80 or above.
      const unsigned char target = code < 0x80 ? 0 : table.upper_half[code - 0x80];
      const CharLookup expected = target == 0 ? CharLookup{c, false} : CharLookup{target, true};
      // Asks once without naming the tables and once for the classic ones, so that a changed
      // default fails here.
      for (const CharLookup lookup : {LookupChar(table.direction, c), LookupChar(table.direction, c, CharTables::kClassic)}) {
        EXPECT_EQ(lookup.code, expected.code) << "0x" << std::hex << code;
        EXPECT_EQ(lookup.has_entry, expected.has_entry) << "0x" << std::hex << code;
      }
      every_code += static_cast<char>(c);
      // Text conversion treats a missing entry differently from a lookup: an upper code without
      // one becomes a space, while the lookup gives the code back. In "lw", 0xAA is looked up as
      // 0xAA but turns into a space in a text. Codes below 0x80, zero included, stay as they are.
      expected_text += static_cast<char>(target != 0 ? target : code >= 0x80 ? ' ' : c);
    }
    // Without a choice of tables a text is converted by the classic ones.
    ConvertText(table.direction, every_code);
    EXPECT_EQ(every_code, expected_text);
  }
}

// A character both code pages have, which the complete tables map and the classic ones
// leave out or map to another character.
struct SameCharacter {
  std::string_view name;
  unsigned char latin2, cp1250;
};
// Most of these have no classic "lw" entry. The last three have one with another target: 0xAE
// gives 0xBB in the classic table and 0xAB in the complete one, 0xAF the reverse, and 0xFA gives
// 0xB7 in place of 0xFF.
constexpr SameCharacter kCompleteOnly[] = {
    {"not sign", 0xAA, 0xAC},       {"N acute", 0xE3, 0xD1},   {"soft hyphen", 0xF0, 0xAD},
    {"degree sign", 0xF8, 0xB0},    {"diaeresis", 0xF9, 0xA8}, {"no-break space", 0xFF, 0xA0},
    {"left angle quote", 0xAE, 0xAB}, {"right angle quote", 0xAF, 0xBB}, {"dot above", 0xFA, 0xFF},
};

TEST(CompleteTables, MapTheCharactersTheClassicTablesLeaveOutInBothDirections) {
  for (const SameCharacter& character : kCompleteOnly) {
    SCOPED_TRACE(character.name);
    const CharLookup forward = LookupChar("lw", character.latin2, CharTables::kComplete);
    EXPECT_TRUE(forward.has_entry);
    EXPECT_EQ(forward.code, character.cp1250);
    const CharLookup backward = LookupChar("wl", character.cp1250, CharTables::kComplete);
    EXPECT_TRUE(backward.has_entry);
    EXPECT_EQ(backward.code, character.latin2);
    // Keeps the list honest: a character that the classic table already maps this way does not
    // belong in it. Only "lw" can be checked so, since the classic "wl" table also takes 0xFF to
    // 0xFA.
    const CharLookup classic = LookupChar("lw", character.latin2);
    EXPECT_FALSE(classic.has_entry && classic.code == character.cp1250);
  }
}

TEST(CompleteTables, AgreeWithTheClassicTablesOnEveryOtherCode) {
  for (unsigned code = 0; code < 256; ++code) {
    const auto c = static_cast<unsigned char>(code);
    // Each direction has its own flag because a row names a different code on each side: the soft
    // hyphen exempts 0xF0 in "lw" and 0xAD in "wl". A code exempt in one direction is still
    // compared in the other.
    bool amended_lw = false, amended_wl = false;
    for (const SameCharacter& character : kCompleteOnly) {
      amended_lw |= character.latin2 == c;
      amended_wl |= character.cp1250 == c;
    }
    for (const auto& [direction, amended] : {std::pair{"lw", amended_lw}, std::pair{"wl", amended_wl}}) {
      if (amended) continue;
      const CharLookup classic = LookupChar(direction, c);
      const CharLookup complete = LookupChar(direction, c, CharTables::kComplete);
      EXPECT_EQ(complete.code, classic.code) << direction << " 0x" << std::hex << code;
      EXPECT_EQ(complete.has_entry, classic.has_entry) << direction << " 0x" << std::hex << code;
    }
  }
}

// The code that fails to come back is not the one of the classic tables. There 0xFF is lost and
// 0xB7 returns; here 0xFF and 0xFA map to each other, and 0xB7 ends up as 0xFF.
TEST(CompleteTables, UndoEachOtherButForTheMiddleDot) {
  for (unsigned code = 0x80; code < 256; ++code) {
    const auto c = static_cast<unsigned char>(code);
    const CharLookup forward = LookupChar("lw", c, CharTables::kComplete);
    if (forward.has_entry) {
      EXPECT_EQ(LookupChar("wl", forward.code, CharTables::kComplete).code, c) << "lw 0x" << std::hex << code;
    }
    // Latin II has no middle dot; it becomes the dot above, which comes back as itself.
    const CharLookup backward = LookupChar("wl", c, CharTables::kComplete);
    if (backward.has_entry && c != 0xB7) {
      EXPECT_EQ(LookupChar("lw", backward.code, CharTables::kComplete).code, c) << "wl 0x" << std::hex << code;
    }
  }
}

}  // namespace
}  // namespace kalvoro
