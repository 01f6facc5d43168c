/*
 * Checks ConvertText, which converts a string in place in the direction "lw" or "wl", with the
 * default tables or the complete ones. Tables of cases fix what becomes of the %% codes and of
 * single characters, random texts are held against the reference model, and a last test converts
 * there and back. Only "lw" resolves %% codes; "wl" leaves them as they are.
 */
#include "kalvoro/text.h"

#include <gtest/gtest.h>

#include <random>
#include <string>

#include "reference/reference_model.h"

namespace kalvoro {
namespace {

using namespace std::string_literals;

struct Case {
  std::string direction;
  std::string input;
  std::string expected;
};

// Takes the text by value because ConvertText changes its argument, and uses the default tables.
std::string Converted(const std::string& direction, std::string text) {
  ConvertText(direction, text);
  return text;
}

TEST(ConvertText, ControlCodesAndCharacters) {
  // A number code takes at most four digits and counts modulo 256 before the character is mapped:
  // %%12345 is 1234, which leaves 210 or 0xD2, mapped to 0xCF, and then a plain 5. The numbers are
  // resolved before %%c is looked for, so %%037%%037c first becomes %%c and then 0xDD. Characters
  // without an entry turn into spaces. Texts with a zero byte need the s suffix, as a plain
  // literal would end there.
  const Case cases[] = {
      {"lw", "", ""},
      {"wl", "", ""},
      {"lw", "abc%", "abc%"},
      {"lw", "%%", "%%"},
      {"lw", "x%%", "x%%"},
      {"lw", "100%%", "100%%"},
      {"lw", "%%%", "%%%"},
      {"lw", "%%%%", "%%%%"},
      {"lw", "%%%%%", "%%%%%"},
      {"lw", "%%c", "\xDD"},
      {"lw", "%%c%%c", "\xDD\xDD"},
      {"lw", "%%cc", "\xDD" "c"},
      {"lw", "%%c%", "\xDD%"},
      {"lw", "%%%c", "%\xDD"},
      {"lw", "%%%%c", "%%\xDD"},
      {"lw", "%%%%%c", "%%%\xDD"},
      {"lw", "50%% %%c10", "50%% \xDD" "10"},
      {"lw", "%%C", "%%C"},
      {"lw", "%%d", "%%d"},
      {"lw", "%%p", "%%p"},
      {"lw", "%%u", "%%u"},
      {"lw", "%%o", "%%o"},
      {"lw", "%%x", "%%x"},
      {"lw", "%%+5", "%%+5"},
      {"lw", "%% 5", "%% 5"},
      {"lw", "%%065", "A"},
      {"lw", "%%65", "A"},
      {"lw", "%%065%%066", "AB"},
      {"lw", "%%065c", "Ac"},
      {"lw", "%%0", "\0"s},
      {"lw", "%%00", "\0"s},
      {"lw", "%%256", "\0"s},
      {"lw", "%%0c", "\0c"s},
      {"lw", "%%0300", ","},
      {"lw", "%%9999", "\x0F"},
      {"lw", "%%1234", "\xCF"},
      {"lw", "%%12345", "\xCF" "5"},
      {"lw", "%%12a", "\x0C" "a"},
      {"lw", "%%128", "\xC7"},
      {"lw", "%%251", "\xFB"},
      {"lw", "\xFB", "\xFB"},
      {"lw", "%%170", " "},
      {"lw", "\xAA\xE3", "  "},
      {"lw", "%%%065", "%A"},
      {"lw", "%%037c", "%c"},
      {"lw", "%%%%037c", "%\xDD"},
      {"lw", "%%037%%037c", "\xDD"},
      {"lw", "\x9F" "e\xE7tiny", "\xE8" "e\x9Atiny"},
      {"lw", "\xAE\xAF", "\xBB\xAB"},
      {"lw", "\xFA", "\xB7"},
      {"lw", "a\0b%%c"s, "a\0b\xDD"s},
      {"wl", "\xE8" "e\x9Atiny", "\x9F" "e\xE7tiny"},
      {"wl", "%%c", "%%c"},
      {"wl", "%%065", "%%065"},
      {"wl", "\xDD", "\xED"},
      {"wl", "\xFB", "\xFB"},
      {"wl", "\xB7\xFF", "\xFA\xFA"},
      {"wl", "\x80\x85\xA0\xD1", "    "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction + " '" + c.input + "'");
    EXPECT_EQ(Converted(c.direction, c.input), c.expected);
  }
}

TEST(ConvertText, CompleteTablesLeaveTheDiameterCodeAndMapTheDegreeSign) {
  // Here %%c stays as it is, while number codes are still resolved and then mapped: %%248 becomes
  // 0xF8 and then 0xB0. Some characters also map otherwise than by default, such as 0xAE, which
  // gives 0xAB here and 0xBB there.
  const Case cases[] = {
      {"lw", "%%c16", "%%c16"},
      {"lw", "%%%c", "%%%c"},
      {"lw", "%%037%%c", "%%%c"},
      {"lw", "45\xF8", "45\xB0"},
      {"lw", "%%248", "\xB0"},
      {"lw", "\xAE\xAF\xFA", "\xAB\xBB\xFF"},
      {"lw", "\xAA\xE3\xF0\xF9\xFF", "\xAC\xD1\xAD\xA8\xA0"},
      {"lw", "%%C%%065", "%%CA"},
      {"wl", "45\xB0 \xAB\xBB\xFF\xB7", "45\xF8 \xAE\xAF\xFA\xFA"},
      {"wl", "\xAC\xD1\xAD\xA8\xA0", "\xAA\xE3\xF0\xF9\xFF"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.direction + " '" + c.input + "'");
    std::string text = c.input;
    ConvertText(c.direction, text, CharTables::kComplete);
    EXPECT_EQ(text, c.expected);
  }
}

// Texts made mostly of the characters that the control codes are built from.
std::string RandomText(std::mt19937& random) {
  static constexpr char kAlphabet[] = "%%%%%%cC0123456789a \x9F\xE7\xFB\xAA\xB7\xFF\x80\xF8\xFA";
  std::uniform_int_distribution<std::size_t> length(0, 24);
  // The upper bound is inclusive and sizeof counts the closing zero, so the last index is 28 for
  // 29 characters. Six of them are %, which makes runs of it frequent.
  std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
  std::string text(length(random), ' ');
  for (char& c : text) c = kAlphabet[pick(random)];
  return text;
}

TEST(ConvertText, AgreesWithTheReferenceOnRandomTexts) {
  // The fixed seed gives the same texts on every run, so a failure can be repeated.
  std::mt19937 random(20261216);
  for (int i = 0; i < 200000; ++i) {
    const std::string text = RandomText(random);
    for (const std::string direction : {"lw", "wl"}) {
      ASSERT_EQ(Converted(direction, text), reference::ConvertText(direction, text))
          << direction << " '" << text << "'";
      std::string complete = text;
      ConvertText(direction, complete, CharTables::kComplete);
      ASSERT_EQ(complete, reference::ConvertText(direction, text, CharTables::kComplete))
          << direction << " '" << text << "' with the complete tables";
    }
  }
}

TEST(ConvertText, RoundTripsTextsOfMappedCharacters) {
  std::string text;
  for (unsigned code = 1; code < 256; ++code) {
    const auto c = static_cast<char>(code);
    std::string one(1, c);
    ConvertText("lw", one);
    // From 0x80 up, a character that turns into a space has no entry and could not be told from
    // other spaces on the way back, so it is left out. The space itself is below 0x80 and stays.
    if (code < 0x80 || one != " ") text += c;
  }
  // Without "%%" in it, every character below 0x80 or with an entry survives both ways.
  std::string converted = text;
  ConvertText("lw", converted);
  // Each character occurs once in the text, so a double percent sign could come only from the
  // mapping.
  ASSERT_EQ(converted.find("%%"), std::string::npos);
  ConvertText("wl", converted);
  EXPECT_EQ(converted, text);
}

}  // namespace
}  // namespace kalvoro
