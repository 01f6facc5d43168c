#include "carried_votes.h"

#include <algorithm>

namespace kalvoro {

void CarriedVotes::AddRun(std::uint64_t offset, const std::vector<Vote>& votes) {
  runs_.emplace_back(offset, total_);
  total_ += votes.size();
  // A run whose votes would not all fit keeps none: the votes kept stay one unbroken start.
  if (kept_ + votes.size() > kMaxVotes || kept_ != total_ - votes.size()) return;
  packed_.resize((kept_ + votes.size() + 3) / 4);
  for (const Vote vote : votes) {
    packed_[kept_ / 4] |= static_cast<std::uint8_t>(static_cast<unsigned>(vote) << (2 * (kept_ % 4)));
    ++kept_;
  }
}

std::optional<std::size_t> CarriedVotes::FirstOfRunAt(std::uint64_t offset) const {
  const auto run = std::lower_bound(runs_.begin(), runs_.end(), std::pair<std::uint64_t, std::size_t>{offset, 0});
  if (run == runs_.end() || run->first != offset) return std::nullopt;
  return run->second;
}

}  // namespace kalvoro
