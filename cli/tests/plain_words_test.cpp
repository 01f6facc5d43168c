/*
 * Checks how an I/O error code's message is extended with an explanation: the first test runs
 * through a list of codes for the general form, the second compares a few exact texts.
 */
#include "plain_words.h"

#include <gtest/gtest.h>

#include "kalvoro/error.h"

namespace {

// Every number the POSIX file services can report.
constexpr int kFileServiceErrors[] = {2, 3, 4, 5, 6, 8, 17, 19, 21, 31, 32, 50, 80, 87, 112, 170, 206, 223, 1117, 1142, 1921};

TEST(PlainMeaning, EveryFileServiceErrorReadsAsWordsAfterTheOwnMessage) {
  for (const int code : kFileServiceErrors) {
    SCOPED_TRACE(code);
    const std::string own = kalvoro::InOutErrorMessage(code);
    const std::string explained = kalvoro::cli::ExplainedMessage(code, own);
    // Searching back from position 0 can match only there, so this is a prefix test.
    EXPECT_EQ(explained.rfind(own, 0), 0u);
    // A bare number is never left unexplained.
    if (own.starts_with("I/O error")) {
      // For 112 the own message has 13 characters, so more than 15 are needed: a colon and a space
      // alone would fail.
      EXPECT_GT(explained.size(), own.size() + 2) << explained;
    }
  }
}

TEST(PlainMeaning, NamesTheCommonCausesInTheirUsualWords) {
  struct Case {
    int code;
    std::string expected;
  };
  const Case cases[] = {
      {112, "I/O error 112: the disk is full"},
      {32, "I/O error 32: another program is using the file or its folder"},
      {19, "I/O error 19: the disk is read-only"},
      {2, "File not found"},
      {999, "I/O error 999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code);
    EXPECT_EQ(kalvoro::cli::ExplainedMessage(c.code, kalvoro::InOutErrorMessage(c.code)), c.expected);
  }
}

}  // namespace
