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

// A file's line ends, and the line end that most of its lines have.
struct LineEndKind {
  LineEnds line_ends;
  std::string usual;
};

const LineEndKind kLineEndKinds[] = {
    {LineEnds::kCrOnly, "\r\n"}, {LineEnds::kCrOnly, "\r"}, {LineEnds::kCrAndLf, "\n"}, {LineEnds::kCrAndLf, "\r\n"}};

// Short lines of ordinary bytes, with one line end mostly, and now and then a
// stray line end, an end mark, or a byte that the walk must look at.
std::string RandomLines(std::mt19937& random, std::size_t size, const std::string& line_end) {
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

// What each byte is to a walk over pairs, defined a byte at a time.
struct ByteRules {
  const std::string& bytes;
  bool lone_lf_ends_lines;
  bool after_cr;  // the byte before the first is a CR

  char At(std::size_t i) const { return bytes[i]; }
  bool LoneLf(std::size_t i) const { return At(i) == '\n' && !(i == 0 ? after_cr : At(i - 1) == '\r'); }
  bool CrLf(std::size_t i) const { return At(i) == '\r' && At(i + 1) == '\n'; }
  bool LoneCr(std::size_t i) const { return At(i) == '\r' && At(i + 1) != '\n'; }
  bool IsStop(std::size_t i) const { return At(i) == '\r' || (lone_lf_ends_lines && LoneLf(i)); }
  bool IsStray(std::size_t i) const { return At(i) == 26 || (!lone_lf_ends_lines && LoneLf(i)); }
  bool IsNotable(std::size_t i) const {
    return static_cast<unsigned char>(At(i)) >= 0x80 || At(i) == '$' || (At(i) == 'S' && At(i + 1) == 'E');
  }
};

TEST(MarkPairWindows, EveryKernelMarksWhatEachByteIs) {
  std::mt19937 random(64);
  for (int round = 0; round < 300; ++round) {
    const LineEndKind& kind = kLineEndKinds[round % 4];
    const LineEnds line_ends = kind.line_ends;
    const bool after_cr = round % 8 < 4;
    const std::size_t windows = 1 + random() % 12;
    const std::string bytes = RandomLines(random, 64 * windows + 1, kind.usual);
    const ByteRules rules{bytes, LoneLfEndsLines(line_ends), after_cr};
    std::vector<PairWindow> expected(windows, PairWindow{0, 0, 0, 0, 0});
    for (std::size_t i = 0; i < 64 * windows; ++i) {
      const std::uint64_t bit = std::uint64_t{1} << (i % 64);
      if (rules.IsStop(i)) expected[i / 64].stops |= bit;
      if (rules.IsStray(i)) expected[i / 64].strays |= bit;
      if (rules.IsNotable(i)) expected[i / 64].notable |= bit;
      if (rules.CrLf(i)) expected[i / 64].cr_lf |= bit;
      if (rules.LoneCr(i)) expected[i / 64].lone_cr |= bit;
    }
    for (const NamedPairMarker& marker : PairMarkers()) {
      std::vector<PairWindow> actual(windows, PairWindow{~0ULL, ~0ULL, ~0ULL, ~0ULL, ~0ULL});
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
  bool after_lone_cr = false;
  friend bool operator==(const Walked&, const Walked&) = default;
};

// The walk a byte at a time: over the whole windows before the last byte, pair by pair,
// stopping before a stray byte's pair or the pair refused as the `refused`-th visit.
Walked ReferenceWalk(const std::string& bytes, std::size_t size, LineEnds line_ends, std::size_t refused) {
  const ByteRules rules{bytes, LoneLfEndsLines(line_ends), false};
  const std::size_t limit = size > 64 ? 64 * ((size - 1) / 64) : 0;
  Walked walked;
  std::size_t line = 0;
  std::size_t code_end = 0;
  bool in_value = false;
  bool notable = false;
  for (std::size_t i = 0; i < limit; ++i) {
    if (rules.IsStray(i)) break;
    notable = notable || rules.IsNotable(i);
    if (!rules.IsStop(i)) continue;
    const std::size_t next_line = i + (rules.CrLf(i) ? 2 : 1);
    if (!in_value) {
      code_end = i;
    } else {
      if (notable) {
        if (walked.visits.size() == refused) break;
        walked.visits.push_back({bytes.substr(walked.next, code_end - walked.next), bytes.substr(line, i - line)});
      }
      ++walked.pairs;
      notable = false;
      walked.next = next_line;
      walked.after_lone_cr = rules.LoneCr(i);
    }
    in_value = !in_value;
    line = next_line;
  }
  return walked;
}

// The walk by masks visits the pairs with notable bytes and stops where the walk a byte at
// a time does, however lines of every line end, strays and refusals fall across windows
// and batches.
TEST(WalkPairs, VisitsAndStopsAsTheWalkAByteAtATime) {
  std::mt19937 random(7);
  for (int round = 0; round < 2000; ++round) {
    const LineEndKind& kind = kLineEndKinds[round % 4];
    const LineEnds line_ends = kind.line_ends;
    const std::size_t size = random() % (round % 10 == 0 ? 4000 : 400);
    const std::size_t refused = round % 3 == 0 ? random() % 6 : SIZE_MAX;
    std::string bytes = RandomLines(random, size, kind.usual);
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
    actual.after_lone_cr = end.after_lone_cr;
    ASSERT_EQ(actual, expected) << "round " << round << ", size " << size;
  }
}

}  // namespace
}  // namespace kalvoro
