#include "line_stops.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

#include "copy_padding.h"
#include "input_reader.h"

namespace kalvoro {
namespace {

using Marker = void (*)(const char*, std::size_t, std::uint64_t*);

struct NamedMarker {
  const char* name;
  Marker mark;
};

// The vector kernels this build has and this processor runs.
std::vector<NamedMarker> VectorMarkers() {
  std::vector<NamedMarker> markers;
#if defined(__SSE2__)
  markers.push_back({"sse2", &MarkLineStopsSse2});
#endif
#if defined(KALVORO_HAVE_AVX2_UNIT)
  if (ProcessorHasAvx2()) markers.push_back({"avx2", &MarkLineStopsAvx2});
#endif
  markers.push_back({"chosen", &MarkLineStops});
  return markers;
}

// Bytes that are mostly ordinary, with stops and their neighbours in value sprinkled in.
std::string RandomBytes(std::mt19937& random, std::size_t size) {
  constexpr char kAlphabet[] = {'a', '\r', '\n', 26, 0, 9, 11, 12, 14, 25, 27, '\x8a', '\x8d', '\x9a'};
  const std::size_t sparse = 1 + random() % 40;
  std::string bytes(size, 'x');
  for (char& byte : bytes) {
    if (random() % sparse == 0) byte = kAlphabet[random() % sizeof kAlphabet];
  }
  return bytes;
}

TEST(MarkLineStops, VectorKernelsAgreeWithThePlainLoop) {
  std::mt19937 random(26);
  for (int round = 0; round < 200; ++round) {
    const std::size_t windows = 1 + random() % 20;
    const std::string bytes = RandomBytes(random, 64 * windows);
    std::vector<std::uint64_t> expected(windows);
    MarkLineStopsPlain(bytes.data(), windows, expected.data());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
      const bool tail_of_cr_lf = bytes[i] == '\n' && i > 0 && bytes[i - 1] == '\r';
      const bool stop = (bytes[i] == '\r' || bytes[i] == '\n' || bytes[i] == 26) && !tail_of_cr_lf;
      ASSERT_EQ((expected[i / 64] >> (i % 64)) & 1, stop ? 1u : 0u) << "byte " << i;
    }
    for (const NamedMarker& marker : VectorMarkers()) {
      std::vector<std::uint64_t> actual(windows, ~std::uint64_t{0});
      marker.mark(bytes.data(), windows, actual.data());
      ASSERT_EQ(actual, expected) << marker.name << ", round " << round;
    }
  }
}

// The scanner finds, one after the other, each stop that the search of the line-by-line
// reading finds but for the LF of a CR LF, however the piece ends within a window.
TEST(LineStopScanner, FindsEachStopTheLineSearchFinds) {
  std::mt19937 random(13);
  for (int round = 0; round < 300; ++round) {
    const std::size_t size = random() % 3000;
    std::string piece = RandomBytes(random, size);
    // A CR LF across the end of the scanner's first batch of windows.
    if (round % 2 == 0 && size > 1024) piece.replace(1023, 2, "\r\n");
    piece.append(kCopyPadding, '\r');  // the padding may hold anything; no stop in it counts
    const char* const begin = piece.data();
    const char* const end = begin + size;
    LineStopScanner stops(begin, end);
    for (const char* p = begin;;) {
      const char* const expected = FindLineStopPortable(p, end);
      ASSERT_EQ(stops.Next() - begin, expected - begin) << "round " << round;
      if (expected == end) break;
      p = expected + (expected[0] == '\r' && expected + 1 != end && expected[1] == '\n' ? 2 : 1);
    }
    ASSERT_EQ(stops.Next(), end) << "round " << round;
  }
}

}  // namespace
}  // namespace kalvoro
