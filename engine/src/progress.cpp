#include "progress.h"

#include <algorithm>
#include <limits>

namespace kalvoro {
namespace {

constexpr std::uint64_t kNever = std::numeric_limits<std::uint64_t>::max();

// The fewest fetched blocks that give more than `percent`, or total_blocks + 1 when no
// count does; the percentage never falls as blocks are fetched.
std::uint64_t FirstBlocksAbove(int percent, std::uint64_t total_blocks) {
  std::uint64_t low = 0;
  std::uint64_t high = total_blocks + 1;
  while (low < high) {
    const std::uint64_t middle = low + (high - low) / 2;
    if (BlockPercent(middle, total_blocks) > percent) {
      high = middle;
    } else {
      low = middle + 1;
    }
  }
  return low;
}

}  // namespace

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
    : callback_(callback),
      total_blocks_(input_size / kBlockSize),
      next_change_(total_blocks_ > 0 && callback ? 1 : kNever) {}

void ProgressReporter::ReportChange(std::uint64_t bytes_looked_at) {
  // A block counts once any byte of it was looked at; the input may have grown meanwhile.
  const std::uint64_t fetched = std::min(total_blocks_, (bytes_looked_at - 1) / kBlockSize + 1);
  const int percent = BlockPercent(fetched, total_blocks_);
  if (percent != last_percent_) {
    last_percent_ = percent;
    callback_(percent);
  }
  const std::uint64_t next_blocks = FirstBlocksAbove(percent, total_blocks_);
  next_change_ = next_blocks > total_blocks_ ? kNever : (next_blocks - 1) * kBlockSize + 1;
}

}  // namespace kalvoro
