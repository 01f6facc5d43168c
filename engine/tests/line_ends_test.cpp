#include "line_ends.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

namespace kalvoro {
namespace {

using Count = LineEndCount (*)(const char*, const char*);

struct NamedCount {
  const char* name;
  Count count;
};

// The vector counts this build has and this processor runs.
std::vector<NamedCount> VectorCounts() {
  std::vector<NamedCount> counts;
#if defined(__SSE2__)
  counts.push_back({"sse2", CountLineEndsSse2});
#endif
#if defined(KALVORO_HAVE_AVX2_UNIT)
  if (ProcessorHasAvx2()) counts.push_back({"avx2", CountLineEndsAvx2});
#endif
  counts.push_back({"chosen", CountLineEnds});
  return counts;
}

TEST(CountLineEnds, CountsLineEndsAsThePassReadsThem) {
  struct Case {
    std::string name;
    std::string input;
    LineEndCount expected;
  };
  const Case cases[] = {
      {"no line end", "abc", {0, false}},
      {"CR LF is one line end", "a\r\nb\r\n", {2, false}},
      {"a lone CR and a lone LF are one each", "a\rb\nc", {2, false}},
      {"LF CR is two", "\n\r", {2, false}},
      {"CR CR LF is two", "\r\r\n", {2, false}},
      {"nothing counts after the end mark", "a\r\n\x1a\r\n\n", {1, true}},
      {"an end mark between CR and LF", "a\r\x1a\n", {1, true}},
      {"a CR LF across a 64-byte window", std::string(63, 'x') + "\r\n" + std::string(70, 'y') + "\n", {2, false}},
      {"an end mark in a later window", std::string(64, '\n') + std::string(10, 'x') + "\x1a\n", {64, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* begin = c.input.data();
    const char* end = begin + c.input.size();
    EXPECT_EQ(CountLineEndsPlain(begin, end), c.expected);
    for (const NamedCount& count : VectorCounts()) EXPECT_EQ(count.count(begin, end), c.expected) << count.name;
  }
}

TEST(CountLineEnds, VectorCountsAgreeWithThePlainLoopForEveryStartAndEnd) {
  std::mt19937 random(64);
  constexpr char kAlphabet[] = {'a', '\r', '\n', 26, 0, 9, 11, 12, 14, 25, 27, '\x8a', '\x8d', '\x9a'};
  for (int round = 0; round < 60; ++round) {
    const std::size_t size = random() % 200;
    const std::size_t sparse = 1 + random() % 40;
    std::string bytes(size, 'x');
    for (char& byte : bytes) {
      if (random() % sparse == 0) byte = kAlphabet[random() % sizeof kAlphabet];
    }
    for (std::size_t from = 0; from <= size; ++from) {
      for (std::size_t to = from; to <= size; ++to) {
        const char* begin = bytes.data() + from;
        const char* end = bytes.data() + to;
        const LineEndCount expected = CountLineEndsPlain(begin, end);
        for (const NamedCount& count : VectorCounts()) {
          ASSERT_EQ(count.count(begin, end), expected) << count.name << ", round " << round << ", from " << from
                                                        << " to " << to;
        }
      }
    }
  }
}

TEST(LastLineCut, CutsOnlyWhereTheLineEndIsComplete) {
  struct Case {
    std::string name;
    std::string input;
    std::size_t expected;
  };
  const Case cases[] = {
      {"after the last LF", "a\r\nb\r\nc", 6},
      {"after a lone LF", "a\nbc", 2},
      {"not between a CR and what may be its LF", "a\r\nb\r", 3},
      {"after a CR whose next byte is no LF", "a\rb", 2},
      {"after the first of two CRs", "a\r\r", 2},
      {"at the very end after an LF", "ab\n", 3},
      {"nowhere without a line end", "abc", 0},
      {"nowhere in an empty block", "", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(LastLineCut(c.input.data(), c.input.data() + c.input.size()), c.expected);
  }
}

TEST(LastLineStart, FindsTheLineBeforeTheLastLineEnd) {
  struct Case {
    std::string name;
    std::string input;
    std::size_t expected;
  };
  const Case cases[] = {
      {"after a CR LF", "0\r\n62\r\n", 3},
      {"after a lone CR", "0\r62\r", 2},
      {"after a lone LF", "0\n62\n", 2},
      {"an empty line after a CR", "0\r\r\n", 2},
      {"an empty line after a CR LF", "0\r\n\n", 3},
      {"the only line", "62\r\n", 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* begin = c.input.data();
    EXPECT_EQ(LastLineStart(begin, begin + c.input.size()) - begin, static_cast<std::ptrdiff_t>(c.expected));
  }
}

}  // namespace
}  // namespace kalvoro
