#include "progress.h"

#include <algorithm>

namespace kalvoro {

int BlockPercent(std::uint64_t fetched_blocks, std::uint64_t total_blocks) {
  const std::uint64_t scaled = fetched_blocks * 100;
  std::uint64_t percent = scaled / total_blocks;
  const std::uint64_t twice_remainder = (scaled % total_blocks) * 2;
  if (twice_remainder > total_blocks || (twice_remainder == total_blocks && percent % 2 == 1)) {
    ++percent;
  }
  return static_cast<int>(percent);
}

ProgressReporter::ProgressReporter(std::uint64_t input_size, const ProgressCallback& callback)
    : callback_(callback), total_blocks_(input_size / kBlockSize) {}

void ProgressReporter::Report(std::uint64_t bytes_looked_at) {
  if (total_blocks_ == 0 || bytes_looked_at == 0 || !callback_) return;
  // A block counts once any byte of it was looked at; the input may have grown meanwhile.
  const std::uint64_t fetched = std::min(total_blocks_, (bytes_looked_at - 1) / kBlockSize + 1);
  const int percent = BlockPercent(fetched, total_blocks_);
  if (percent == last_percent_) return;
  last_percent_ = percent;
  callback_(percent);
}

}  // namespace kalvoro
