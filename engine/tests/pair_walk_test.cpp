#include "pair_walk.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "copy_padding.h"

namespace kalvoro {
namespace {

using PairMarker = void (*)(const char*, std::size_t, LineEnds, bool, PairWindow*);

struct NamedPairMarker {
  const char* name;
  PairMarker mark;
};

// The kernels this build has and this processor runs, the plain one included.
std::vector<NamedPairMarker> PairMarkers() {
  std::vector<NamedPairMarker> markers{{"plain", &MarkPairWindowsPlain}};
#if defined(__SSE2__)
  markers.push_back({"sse2", &MarkPairWindowsSse2});
#endif
#if defined(KALVORO_HAVE_AVX2_UNIT)
  if (ProcessorHasAvx2()) markers.push_back({"avx2", &MarkPairWindowsAvx2});
#endif
  markers.push_back({"chosen", &MarkPairWindows});
  return markers;
}

// Short lines of ordinary bytes, with the file's own line ends mostly, and now and then a
// stray line end, an end mark, or a byte that the walk must look at.
std::string RandomLines(std::mt19937& random, std::size_t size, LineEnds line_ends) {
  const std::string line_end = LoneLfEndsLines(line_ends) ? "\n" : "\r\n";
  const std::vector<std::string> rare = {"\r", "\n", "\x1a", "$", "SE", "S", "E", "\x9a", "\xff", "\r\r\n", " SECTION"};
  const std::size_t sparse = 2 + random() % 200;
  std::string bytes;
  while (bytes.size() < size) {
    const unsigned pick = random() % 8;
    if (random() % sparse == 0) {
      bytes += rare[random() % rare.size()];
    } else if (pick < 3) {
      bytes += line_end;
    } else {
      bytes += std::string(1 + random() % 6, "a0 1.E"[pick % 6]);
    }
  }
  bytes.resize(size);
  return bytes;
}

struct ByteRules {
  const std::string& bytes;
  bool lf_file;

  char At(std::size_t i) const { return bytes[i]; }
  bool IsStop(std::size_t i) const { return lf_file ? At(i) == '\n' : At(i) == '\r'; }
  bool IsStray(std::size_t i, bool after_cr) const {
    if (At(i) == 26) return true;
    if (lf_file) return At(i) == '\r';
    const bool cr_before = i == 0 ? after_cr : At(i - 1) == '\r';
    return (At(i) == '\r' && At(i + 1) != '\n') || (At(i) == '\n' && !cr_before);
  }
  bool IsNotable(std::size_t i) const {
    return static_cast<unsigned char>(At(i)) >= 0x80 || At(i) == '$' || (At(i) == 'S' && At(i + 1) == 'E');
  }
};

TEST(MarkPairWindows, EveryKernelMarksWhatEachByteIs) {
  std::mt19937 random(64);
  for (int round = 0; round < 300; ++round) {
    const LineEnds line_ends = round % 2 == 0 ? LineEnds::kCrOnly : LineEnds::kCrAndLf;
    const bool after_cr = round % 4 < 2;
    const std::size_t windows = 1 + random() % 12;
    const std::string bytes = RandomLines(random, 64 * windows + 1, line_ends);
    const ByteRules rules{bytes, LoneLfEndsLines(line_ends)};
    std::vector<PairWindow> expected(windows, PairWindow{0, 0, 0});
    for (std::size_t i = 0; i < 64 * windows; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << (i % 64);
      if (rules.IsStop(i)) expected[i / 64].stops |= bit;
      if (rules.IsStray(i, after_cr)) expected[i / 64].strays |= bit;
      if (rules.IsNotable(i)) expected[i / 64].notable |= bit;
    }
    for (const NamedPairMarker& marker : PairMarkers()) {
      std::vector<PairWindow> actual(windows, PairWindow{~0ULL, ~0ULL, ~0ULL});
      marker.mark(bytes.data(), windows, line_ends, after_cr, actual.data());
      ASSERT_EQ(actual, expected) << marker.name << ", round " << round;
    }
  }
}

struct Visit {
  std::string code;
  std::string value;
  friend bool operator==(const Visit&, const Visit&) = default;
};

struct Walked {
  std::vector<Visit> visits;
  std::size_t next = 0;
  std::uint64_t pairs = 0;
  friend bool operator==(const Walked&, const Walked&) = default;
};

// The walk a byte at a time: over the whole windows before the last byte, pair by pair,
// stopping before a stray byte's pair or the pair refused as the `refused`-th visit.
Walked ReferenceWalk(const std::string& bytes, std::size_t size, LineEnds line_ends, std::size_t refused) {
  const ByteRules rules{bytes, LoneLfEndsLines(line_ends)};
  const std::size_t line_end_size = rules.lf_file ? 1 : 2;
  const std::size_t limit = size > 64 ? 64 * ((size - 1) / 64) : 0;
  Walked walked;
  std::size_t line = 0;
  std::size_t code_end = 0;
  bool in_value = false;
  bool notable = false;
  for (std::size_t i = 0; i < limit; ++i) {
    if (rules.IsStray(i, false)) break;
    notable = notable || rules.IsNotable(i);
    if (!rules.IsStop(i)) continue;
    if (!in_value) {
      code_end = i;
    } else {
      if (notable) {
        if (walked.visits.size() == refused) break;
        walked.visits.push_back({bytes.substr(walked.next, code_end - walked.next), bytes.substr(line, i - line)});
      }
      ++walked.pairs;
      notable = false;
      walked.next = i + line_end_size;
    }
    in_value = !in_value;
    line = i + line_end_size;
  }
  return walked;
}

// The walk by masks visits the pairs with notable bytes and stops where the walk a byte at
// a time does, however lines, strays and refusals fall across windows and batches.
TEST(WalkPairs, VisitsAndStopsAsTheWalkAByteAtATime) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    const LineEnds line_ends = round % 3 == 0 ? LineEnds::kCrAndLf : LineEnds::kCrOnly;
    const std::size_t size = random() % (round % 10 == 0 ? 4000 : 400);
    const std::size_t refused = round % 4 == 0 ? random() % 6 : SIZE_MAX;
    std::string bytes = RandomLines(random, size, line_ends);
    const Walked expected = ReferenceWalk(bytes, size, line_ends, refused);
    bytes.append(kCopyPadding, '\n');
    Walked actual;
    const PairWalkEnd end = WalkPairs(bytes.data(), bytes.data() + size, line_ends, [&](std::string_view code, std::string_view value) {
      if (actual.visits.size() == refused) return false;
      actual.visits.push_back({std::string(code), std::string(value)});
      return true;
    });
    actual.next = static_cast<std::size_t>(end.next - bytes.data());
    actual.pairs = end.pairs;
    ASSERT_EQ(actual, expected) << "round " << round << ", size " << size;
  }
}

}  // namespace
}  // namespace kalvoro
