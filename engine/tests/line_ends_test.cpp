/*
 * Checks the functions that count, find and cut at line ends in a block of bytes, under both rules
 * for a lone LF: it ends a line with kCrAndLf and is plain content with kCrOnly. Tables of small
 * inputs fix the expected results by hand. The faster implementations are then compared with a
 * simple reference over every subrange of random bytes, where the reference is the plain counting
 * loop or a std::find_if. The random generators have fixed seeds, so a failing round can be
 * repeated.
 */
#include "line_ends.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "copy_padding.h"

namespace kalvoro {
namespace {

using Count = LineEndCount (*)(const char*, const char*, LineEnds);

struct NamedCount {
  const char* name;
  Count count;
};

// The vector counts this build has and this processor runs.
std::vector<NamedCount> VectorCounts() {
  // The "chosen" entry is added in every build, so the list is not empty even where no vector unit
  // is compiled in.
  std::vector<NamedCount> counts;
#if defined(__SSE2__)
  counts.push_back({"sse2", &CountLineEndsSse2});
#endif
#if defined(KALVORO_HAVE_AVX2_UNIT)
  // Being compiled in is not enough: on a processor without AVX2 the call would stop at an illegal
  // instruction.
  if (ProcessorHasAvx2()) counts.push_back({"avx2", &CountLineEndsAvx2});
#endif
  counts.push_back({"chosen", &CountLineEnds});
  return counts;
}

// kUndecided is left out, since the counts are tested only with a settled style. The random test
// picks a style with round % 2 and so relies on there being two entries.
constexpr LineEnds kStyles[] = {LineEnds::kCrAndLf, LineEnds::kCrOnly};

// The flag in each result tells whether the end mark was met, and counting stops there: in
// "a\r\x1a\n" the CR counts, the LF behind the mark does not, so both styles give {1, true}.
TEST(CountLineEnds, CountsLineEndsAsThePassReadsThem) {
  struct Case {
    std::string name;
    std::string input;
    LineEndCount where_lone_lf_ends_lines;
    LineEndCount where_only_cr_does;
  };
  // The window cases place their bytes around offset 64. With 63 letters in front, the CR is byte
  // 63 and its LF byte 64, and the pair must still count once. In the last case 64 LFs fill the
  // first window and the mark is byte 74, so the LF after it is left out.
  const Case cases[] = {
      {"no line end", "abc", {0, false}, {0, false}},
      {"CR LF is one line end", "a\r\nb\r\n", {2, false}, {2, false}},
      {"a lone CR and a lone LF", "a\rb\nc", {2, false}, {1, false}},
      {"LF CR", "\n\r", {2, false}, {1, false}},
      {"CR CR LF is two", "\r\r\n", {2, false}, {2, false}},
      {"nothing counts after the end mark", "a\r\n\x1a\r\n\n", {1, true}, {1, true}},
      {"an end mark between CR and LF", "a\r\x1a\n", {1, true}, {1, true}},
      {"a CR LF across a 64-byte window", std::string(63, 'x') + "\r\n" + std::string(70, 'y') + "\n", {2, false},
       {1, false}},
      {"an end mark in a later window", std::string(64, '\n') + std::string(10, 'x') + "\x1a\n", {64, true},
       {0, true}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* begin = c.input.data();
    const char* end = begin + c.input.size();
    for (const LineEnds style : kStyles) {
      const LineEndCount expected =
          style == LineEnds::kCrAndLf ? c.where_lone_lf_ends_lines : c.where_only_cr_does;
      // The plain loop is held to the hand-made results here, which is what lets the random test
      // below use it as the reference.
      EXPECT_EQ(CountLineEndsPlain(begin, end, style), expected);
      for (const NamedCount& count : VectorCounts()) EXPECT_EQ(count.count(begin, end, style), expected) << count.name;
    }
  }
}

TEST(CountLineEnds, VectorCountsAgreeWithThePlainLoopForEveryStartAndEnd) {
  std::mt19937 random(64);
  // Besides the direct neighbours of CR, LF and the end mark, the last three bytes are LF, CR and
  // the mark with the high bit set, which a comparison of only seven bits would mistake for them.
  constexpr char kAlphabet[] = {'a', '\r', '\n', 26, 0, 9, 11, 12, 14, 25, 27, '\x8a', '\x8d', '\x9a'};
  for (int round = 0; round < 60; ++round) {
    const std::size_t size = random() % 200;
    // The density changes from round to round: at 1 every byte comes from the alphabet, at 40
    // about one in 40 does, which leaves long runs without a line end.
    const std::size_t sparse = 1 + random() % 40;
    std::string bytes(size, 'x');
    for (char& byte : bytes) {
      if (random() % sparse == 0) byte = kAlphabet[random() % sizeof kAlphabet];
    }
    const LineEnds style = kStyles[round % 2];
    // The ranges include empty ones and ones that begin or end between a CR and its LF. A count
    // that took in a byte outside its range would differ from the plain loop there.
    for (std::size_t from = 0; from <= size; ++from) {
      for (std::size_t to = from; to <= size; ++to) {
        const char* begin = bytes.data() + from;
        const char* end = bytes.data() + to;
        const LineEndCount expected = CountLineEndsPlain(begin, end, style);
        for (const NamedCount& count : VectorCounts()) {
          ASSERT_EQ(count.count(begin, end, style), expected) << count.name << ", round " << round << ", from "
                                                               << from << " to " << to;
        }
      }
    }
  }
}

// Only the first line end decides: "a\r\nb\n" gives kCrOnly although a lone LF follows later. An
// end mark in front does not stop this search.
TEST(FirstLineEnd, IsTheFirstCrOrLf) {
  const std::string cases[] = {"abc", "a\r\nb\n", "a\nb\r\n", "\x1a\n"};
  const LineEnds expected[] = {LineEnds::kUndecided, LineEnds::kCrOnly, LineEnds::kCrAndLf, LineEnds::kCrAndLf};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    EXPECT_EQ(FirstLineEnd(cases[i].data(), cases[i].data() + cases[i].size()), expected[i]) << i;
  }
}

// The result is an offset from the start of the block, and 0 means there is no place to cut. A CR
// as the last byte is not yet complete, because the next block may open with its LF: "a\r\nb\r" is
// cut at 3, not at 5.
TEST(LastLineCut, CutsOnlyWhereTheLineEndIsComplete) {
  struct Case {
    std::string name;
    std::string input;
    std::size_t where_lone_lf_ends_lines;
    std::size_t where_only_cr_does;
  };
  const Case cases[] = {
      {"after the last CR LF", "a\r\nb\r\nc", 6, 6},
      {"after a lone LF where it ends lines", "a\r\nb\nc", 5, 3},
      {"not between a CR and what may be its LF", "a\r\nb\r", 3, 3},
      {"after a CR whose next byte is no LF", "a\rb", 2, 2},
      {"after the first of two CRs", "a\r\r", 2, 2},
      {"at the very end after an LF", "a\r\nb\n", 5, 3},
      {"not after an LF that opens the block", "\nab", 1, 0},
      {"nowhere without a line end", "abc", 0, 0},
      {"nowhere in an empty block", "", 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const char* begin = c.input.data();
    const char* end = begin + c.input.size();
    EXPECT_EQ(LastLineCut(begin, end, LineEnds::kCrAndLf), c.where_lone_lf_ends_lines);
    EXPECT_EQ(LastLineCut(begin, end, LineEnds::kCrOnly), c.where_only_cr_does);
  }
}

// Each input ends with a line end, and the expected text is what lies between it and the line end
// before, or the start of the block. With kCrOnly an LF that does not follow a CR belongs to the
// line, as in "A\nB".
TEST(LastLine, IsTheLineBeforeTheLastLineEnd) {
  struct Case {
    std::string name;
    std::string input;
    LineEnds style;
    std::string expected;
  };
  const Case cases[] = {
      {"after a CR LF", "0\r\n62\r\n", LineEnds::kCrAndLf, "62"},
      {"after a lone CR", "0\r62\r", LineEnds::kCrOnly, "62"},
      {"after a lone LF", "0\n62\n", LineEnds::kCrAndLf, "62"},
      {"an empty line after a CR", "0\r\r\n", LineEnds::kCrOnly, ""},
      {"an empty line after a CR LF", "0\r\n\n", LineEnds::kCrAndLf, ""},
      {"a lone LF inside the line where only CR ends lines", "0\r\nA\nB\r\n", LineEnds::kCrOnly, "A\nB"},
      {"a line that opens with an LF", "\nA\r", LineEnds::kCrOnly, "\nA"},
      {"the only line", "62\r\n", LineEnds::kCrAndLf, "62"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const LineSpan line = LastLine(c.input.data(), c.input.data() + c.input.size(), c.style);
    EXPECT_EQ(std::string(line.begin, line.end), c.expected);
  }
}

using Search = const char* (*)(const char*, const char*);

struct NamedSearch {
  const char* name;
  Search search;
};

// Every search the target has, so that the portable one is checked on x86-64 too.
std::vector<NamedSearch> Searches() {
  // The variants are called by name as well as through FindLineStop, which would otherwise
  // exercise just the one it selects.
  std::vector<NamedSearch> searches = {{"portable", FindLineStopPortable}};
#if defined(__SSE2__)
  searches.push_back({"sse2", FindLineStopSse2});
#endif
  searches.push_back({"chosen", FindLineStop});
  return searches;
}

// The reference for the random test: it tests one byte at a time and returns end when no stop is
// found, as the searches must.
const char* ObviousLineStop(const char* begin, const char* end) {
  return std::find_if(begin, end, [](char c) { return IsLineStop(c); });
}

// The stops and the bytes next to them in value, which the word search must tell apart.
constexpr char kAlphabet[] = {'a', '\r', '\n', 26, 0, 9, 11, 12, 14, 25, 27, '\x8a', '\x8d', ' '};

TEST(FindLineStop, AgreesWithAnObviousSearchForEveryStartAndEnd) {
  std::mt19937 random(7);
  for (int round = 0; round < 200; ++round) {
    const std::size_t size = random() % 70;
    const std::size_t sparse = 1 + random() % 40;
    std::string bytes(size, 'x');
    for (std::size_t i = 0; i < size; ++i) {
      bytes[i] = random() % sparse == 0 ? kAlphabet[random() % sizeof kAlphabet] : 'x';
    }
    // The search may read kCopyPadding bytes past its end, where the rest of the bytes and
    // then stops lie, which it must not report.
    const std::string padded = bytes + std::string(kCopyPadding, '\r');
    for (const NamedSearch& s : Searches()) {
      for (std::size_t from = 0; from <= size; ++from) {
        for (std::size_t to = from; to <= size; ++to) {
          // Both pointers lie inside the padded copy, so the bytes behind end are real ones, often
          // stops. A search that finds nothing before end must return end itself.
          const char* begin = padded.data() + from;
          const char* end = padded.data() + to;
          ASSERT_EQ(s.search(begin, end), ObviousLineStop(begin, end))
              << s.name << ", round " << round << ", from " << from << " to " << to;
        }
      }
    }
  }
}

TEST(FindLineStop, FindsEachStopAtEveryPlaceOfALongLine) {
  for (const char stop : {'\r', '\n', static_cast<char>(kEndMark)}) {
    for (std::size_t at = 0; at < 100; ++at) {
      // The filler has all its bits set, unlike the 'x' above, so high bytes around the stop are
      // tried as well. The 100 positions put the stop at each offset within a word or vector.
      std::string line(100 + kCopyPadding, '\xff');
      line[at] = stop;
      for (const NamedSearch& s : Searches()) {
        EXPECT_EQ(s.search(line.data(), line.data() + 100) - line.data(), static_cast<std::ptrdiff_t>(at))
            << s.name << ", stop " << int{stop} << " at " << at;
      }
    }
  }
}

}  // namespace
}  // namespace kalvoro
