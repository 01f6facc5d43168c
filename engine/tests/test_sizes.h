#pragma once

#include <algorithm>
#include <cstddef>

#include "kalvoro/convert.h"

namespace kalvoro::testing_support {

// The size of the tests' largest inputs, one setting of the build: 100 MB in the normal
// build, a few MiB under the sanitizers, where every byte costs ten to a hundred times more.
inline constexpr std::size_t kLargeInputBytes = KALVORO_TEST_LARGE_INPUT_BYTES;
inline constexpr std::size_t kFullLargeInputBytes = 100'000'000;

// Buffers that cut a large input into at least 64 blocks, so that a smaller one still
// crosses as many buffer and block boundaries as the full one.
inline constexpr std::size_t kLargeInputBufferSize = std::min(kDefaultBufferSize, kLargeInputBytes / 64);

// The tests that go through many random cases go through the same share of them.
constexpr std::size_t ScaledCount(std::size_t full_count) {
  return std::max<std::size_t>(1, full_count * (kLargeInputBytes / 1000) / (kFullLargeInputBytes / 1000));
}

}  // namespace kalvoro::testing_support
