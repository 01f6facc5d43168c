#pragma once

#include <cstdint>

#include "kalvoro/convert.h"

namespace kalvoro {

// Turns the bytes looked at into whole percentages of 128-byte blocks and passes each
// new percentage on.
class ProgressReporter {
 public:
  static constexpr std::uint64_t kBlockSize = 128;

  ProgressReporter(std::uint64_t input_size, const ProgressCallback& callback);

  void Report(std::uint64_t bytes_looked_at) {
    // Most pairs end in a block already counted; only a new block can change the percentage.
    if (bytes_looked_at <= counted_end_) return;
    ReportNewBlock(bytes_looked_at);
  }

 private:
  void ReportNewBlock(std::uint64_t bytes_looked_at);

  const ProgressCallback& callback_;
  std::uint64_t total_blocks_;
  std::uint64_t counted_end_ = 0;  // the end of the last block counted
  int last_percent_ = -1;
};

// F / S * 100 rounded to the nearest whole number, an exact half to the even neighbour.
int BlockPercent(std::uint64_t fetched_blocks, std::uint64_t total_blocks);

}  // namespace kalvoro
