#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "text_vote.h"

namespace kalvoro {

// The votes of a drawing's texts beyond ASCII, in input order, as the reading that judges the
// drawing found them: the reading that converts it then takes each text's vote from here
// rather than voting again. The votes are kept two bits each, and only up to kMaxVotes, so
// that a drawing of nothing but short texts costs a bounded amount of memory; the texts
// after those are voted again.
class CarriedVotes {
 public:
  static constexpr std::size_t kMaxVotes = std::size_t{16} << 20;  // 4 MiB of votes

  // Adds the votes of a run of the input whose first byte is at `offset`, after those of
  // the runs before it.
  void AddRun(std::uint64_t offset, const std::vector<Vote>& votes);

  // The number of votes before the run that began at `offset`; none when no run began there.
  std::optional<std::size_t> FirstOfRunAt(std::uint64_t offset) const;

  bool Has(std::size_t index) const { return index < kept_; }
  Vote At(std::size_t index) const {
    return static_cast<Vote>((packed_[index / 4] >> (2 * (index % 4))) & 3u);
  }

 private:
  std::vector<std::uint8_t> packed_;
  std::size_t kept_ = 0;   // votes kept
  std::size_t total_ = 0;  // votes added, kept or not
  std::vector<std::pair<std::uint64_t, std::size_t>> runs_;  // offset and first vote, by offset
};

// Where a run of the pass takes its texts' votes from: it votes, and records the votes for
// the reading that converts, or it takes them from what the reading that judged recorded.
struct VoteCarry {
  bool record = false;  // the run is of the reading that judges: what it writes goes nowhere
  const CarriedVotes* taken = nullptr;  // the recorded votes, when they are taken
  std::size_t first = 0;                // the index of the run's first vote in `taken`
};

}  // namespace kalvoro
