#include "input_reader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace kalvoro {
namespace {

using Search = const char* (*)(const char*, const char*);

struct NamedSearch {
  const char* name;
  Search search;
};

// Every search the target has, so that the portable one is checked on x86-64 too.
std::vector<NamedSearch> Searches() {
  std::vector<NamedSearch> searches = {{"portable", FindLineStopPortable}};
#if defined(__SSE2__)
  searches.push_back({"sse2", FindLineStopSse2});
#endif
  return searches;
}

const char* ObviousLineStop(const char* begin, const char* end) {
  return std::find_if(begin, end, [](char c) { return line_stop::IsLineStop(c); });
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
