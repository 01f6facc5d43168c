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

TEST(GroupCodeClassifier, RecognisesTextAndColourCodesInAnyPieces) {
  struct Case {
    std::string line;
    GroupCode expected;
  };
  const Case cases[] = {
      {"1", GroupCode::kText},      {"  1", GroupCode::kText},     {"1 ", GroupCode::kText},
      {"62", GroupCode::kColor},    {" 62", GroupCode::kColor},    {std::string(500, ' ') + "62   ", GroupCode::kColor},
      {"01", GroupCode::kOther},    {"062", GroupCode::kOther},    {"\t1", GroupCode::kOther},
      {"6 2", GroupCode::kOther},   {"621", GroupCode::kOther},    {"1 x", GroupCode::kOther},
      {"62" + std::string(100, ' ') + "0", GroupCode::kOther},     {"", GroupCode::kOther},
      {"   ", GroupCode::kOther},   {"11", GroupCode::kOther},
  };
  for (const Case& c : cases) {
    for (const std::size_t piece : {c.line.size() + 1, std::size_t{1}, std::size_t{2}}) {
      GroupCodeClassifier classifier;
      for (std::size_t i = 0; i < c.line.size(); i += piece) {
        classifier.Feed(c.line.data() + i, std::min(piece, c.line.size() - i));
      }
      EXPECT_EQ(classifier.Result(), c.expected) << "'" << c.line << "' in pieces of " << piece;
    }
  }
}

}  // namespace
}  // namespace kalvoro
