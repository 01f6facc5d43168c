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
    // Between two changes of the percentage a pair costs this one comparison.
    if (bytes_looked_at >= next_change_) ReportChange(bytes_looked_at);
  }

  // The first count of bytes looked at whose report may change the percentage: a pass
  // that walks many lines at once reports at the first line end that reaches it.
  std::uint64_t next_change() const { return next_change_; }

 private:
  void ReportChange(std::uint64_t bytes_looked_at);

  const ProgressCallback& callback_;
  std::uint64_t total_blocks_;
  std::uint64_t next_change_;  // the first count of bytes looked at that may change the percentage
  int last_percent_ = -1;
};

// F / S * 100 rounded to the nearest whole number, an exact half to the even neighbour.
int BlockPercent(std::uint64_t fetched_blocks, std::uint64_t total_blocks);

}  // namespace kalvoro
