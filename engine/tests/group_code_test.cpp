/*
 * Checks how the text of a group code line becomes a trimmed string, a number and a kind. Both
 * tests run tables of inputs worked out by hand. The classifier keeps its state between calls to
 * Feed, so the second test gives each line to a fresh classifier in several piece sizes and reads
 * Number and Result only after the last piece.
 */
#include "group_code.h"

#include <gtest/gtest.h>

#include <string>

#include "kalvoro/convert.h"

namespace kalvoro {
namespace {

using namespace std::string_literals;

TEST(TrimSpaces, RemovesOnlySpacesAtBothEnds) {
  struct Case {
    std::string input, expected;
  };
  // Tabs and NUL bytes count as content, so a space behind a tab stays in the middle. The s suffix
  // keeps the length of the literal; without it the string would end at its NUL.
  const Case cases[] = {
      {"", ""},           {"   ", ""},         {"  1", "1"},       {"1  ", "1"},
      {" 6 2 ", "6 2"},   {"\t1", "\t1"},     {"1\t ", "1\t"},    {" \0 "s, "\0"s},
      {"abc", "abc"},
  };
  for (const Case& c : cases) {
    std::string text = c.input;
    TrimSpaces(text);
    EXPECT_EQ(text, c.expected) << "'" << c.input << "'";
  }
}

TEST(GroupCodeClassifier, ReadsPlainCodeNumbersInAnyPieces) {
  struct Case {
    std::string line;
    int number;
    GroupCode kind;
  };
  // A number has one to four digits, no sign and no leading zero, with spaces only around it.
  // Anything else gives -1 and kOther: a digit after 100 trailing spaces still spoils "62".
  const Case cases[] = {
      {"1", 1, GroupCode::kText},         {"  1", 1, GroupCode::kText},        {"1 ", 1, GroupCode::kText},
      {"62", 62, GroupCode::kColor},      {" 62", 62, GroupCode::kColor},
      {std::string(500, ' ') + "62   ", 62, GroupCode::kColor},
      {"  3", 3, GroupCode::kTextChunk},  {"  9", 9, GroupCode::kVariableName}, {"0", 0, GroupCode::kStructure},
      {"  8", 8, GroupCode::kName},       {"  2", 2, GroupCode::kName},        {"1000", 1000, GroupCode::kName},
      {"1001", 1001, GroupCode::kName},   {"1002", 1002, GroupCode::kOther},   {"300", 300, GroupCode::kName},
      {"309", 309, GroupCode::kName},     {"310", 310, GroupCode::kOther},     {"999", 999, GroupCode::kName},
      {"  5", 5, GroupCode::kOther},      {"100", 100, GroupCode::kOther},     {"9999", 9999, GroupCode::kOther},
      {"01", -1, GroupCode::kOther},      {"062", -1, GroupCode::kOther},      {"00", -1, GroupCode::kOther},
      {"\t1", -1, GroupCode::kOther},     {"6 2", -1, GroupCode::kOther},      {"1 x", -1, GroupCode::kOther},
      {"-1", -1, GroupCode::kOther},      {"+1", -1, GroupCode::kOther},       {"10000", -1, GroupCode::kOther},
      {"62" + std::string(100, ' ') + "0", -1, GroupCode::kOther},            {"", -1, GroupCode::kOther},
      {"   ", -1, GroupCode::kOther},     {"11", 11, GroupCode::kOther},       {"621", 621, GroupCode::kOther},
  };
  for (const Case& c : cases) {
    // The whole line at once, then one and two bytes at a time: "  1" in twos arrives as two
    // spaces, then "1".
    for (const std::size_t piece : {c.line.size() + 1, std::size_t{1}, std::size_t{2}}) {
      GroupCodeClassifier classifier;
      for (std::size_t i = 0; i < c.line.size(); i += piece) {
        classifier.Feed(c.line.data() + i, std::min(piece, c.line.size() - i));
      }
      EXPECT_EQ(classifier.Number(), c.number) << "'" << c.line << "' in pieces of " << piece;
      EXPECT_EQ(classifier.Result(), c.kind) << "'" << c.line << "' in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace kalvoro
