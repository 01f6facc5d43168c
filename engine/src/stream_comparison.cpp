#include "stream_comparison.h"

#include <algorithm>
#include <cstring>

namespace kalvoro {

std::size_t StreamComparison::Source::Read(char* buffer, std::size_t capacity) {
  const std::size_t count = input_.Read(buffer, capacity);
  if (count > 0) {
    comparison_.Take(Side::kInput, buffer, count);
  } else if (capacity > 0) {
    const std::lock_guard lock(comparison_.mutex_);
    comparison_.input_ended_ = comparison_.armed_;
  }
  return count;
}

void StreamComparison::Source::Rewind() {
  input_.Rewind();
  const std::lock_guard lock(comparison_.mutex_);
  // A second rewind would start a third reading, which nothing compares.
  if (comparison_.armed_) comparison_.SettleDifferent();
  comparison_.armed_ = true;
}

void StreamComparison::Sink::Write(const char* data, std::size_t size) {
  output_.Write(data, size);
  comparison_.Take(Side::kOutput, data, size);
}

bool StreamComparison::Equal() {
  const std::lock_guard lock(mutex_);
  return armed_ && input_ended_ && !differ_ && ahead_.size() == ahead_start_;
}

void StreamComparison::SettleDifferent() {
  differ_ = true;
  ahead_ = {};
  ahead_start_ = 0;
}

void StreamComparison::Take(Side side, const char* data, std::size_t size) {
  const std::lock_guard lock(mutex_);
  if (differ_ || size == 0) return;
  // Output written before the counted reading began cannot match it.
  if (side == Side::kInput && !armed_) return;
  if (side == Side::kOutput && !armed_) return SettleDifferent();
  const std::size_t held = ahead_.size() - ahead_start_;
  if (held > 0 && ahead_side_ != side) {
    const std::size_t matched = std::min(size, held);
    if (std::memcmp(ahead_.data() + ahead_start_, data, matched) != 0) return SettleDifferent();
    ahead_start_ += matched;
    data += matched;
    size -= matched;
    if (size == 0) {
      // Drop what was matched once it is most of the buffer, so that it never grows beyond the lag.
      if (ahead_start_ == ahead_.size() || ahead_start_ > ahead_.size() / 2) {
        ahead_.erase(ahead_.begin(), ahead_.begin() + static_cast<std::ptrdiff_t>(ahead_start_));
        ahead_start_ = 0;
      }
      return;
    }
    ahead_.clear();
    ahead_start_ = 0;
  }
  if (ahead_.size() - ahead_start_ + size > max_lag_) return SettleDifferent();
  ahead_side_ = side;
  ahead_.insert(ahead_.end(), data, data + size);
}

}  // namespace kalvoro
