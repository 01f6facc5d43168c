/*
 * Source and Sink pass each call to the wrapped stream first and then report it to the shared
 * StreamComparison, so the stream's own work runs outside the lock. Take cancels new bytes against
 * those held from the other side and holds the rest. A difference stays settled until
 * Sink::Restart, and Equal answers from the flags and from whether any bytes are still held.
 */
#include "stream_comparison.h"

#include <algorithm>
#include <cstring>

namespace kalvoro {

std::size_t StreamComparison::Source::Read(char* buffer, std::size_t capacity) {
  const std::size_t count = input_.Read(buffer, capacity);
  if (count > 0) {
    comparison_.Take(Side::kInput, buffer, count);
  } else if (capacity > 0) {
    // Zero bytes for a non-empty buffer mean the end of the input; before the rewind that end does
    // not count.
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

void StreamComparison::Sink::Restart() {
  output_.Restart();
  const std::lock_guard lock(comparison_.mutex_);
  comparison_.armed_ = false;
  comparison_.input_ended_ = false;
  comparison_.differ_ = false;
  comparison_.ahead_.Clear();
}

bool StreamComparison::Equal() {
  const std::lock_guard lock(mutex_);
  return armed_ && input_ended_ && !differ_ && ahead_.size() == 0;
}

// The caller holds mutex_, which is not recursive and so must not be locked again here.
void StreamComparison::SettleDifferent() {
  differ_ = true;
  ahead_.Clear();
}

void StreamComparison::Take(Side side, const char* data, std::size_t size) {
  const std::lock_guard lock(mutex_);
  if (differ_ || size == 0) return;
  // Output written before the counted reading began cannot match it.
  if (side == Side::kInput && !armed_) return;
  if (side == Side::kOutput && !armed_) return SettleDifferent();
  // With 100 input bytes held, 150 output bytes match those 100 and the other 50 become the held
  // ones. Bytes left over mean ahead_ is empty, so ahead_side_ can change without mixing sides.
  if (ahead_.size() > 0 && ahead_side_ != side) {
    const std::size_t matched = std::min(size, ahead_.size());
    if (!ahead_.MatchAndDrop(data, matched)) return SettleDifferent();
    data += matched;
    size -= matched;
    if (size == 0) return;
  }
  if (ahead_.size() + size > max_lag_) return SettleDifferent();
  ahead_side_ = side;
  ahead_.Append(data, size);
}

void StreamComparison::HeldBytes::Append(const char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t end = first_ + size_;  // counted from the first chunk's start
    // With first_ at 10 and 65536 bytes held, end is 65546 and the second chunk is filled up to
    // 10.
    const std::size_t filled = chunks_.empty() ? kChunk : end - (chunks_.size() - 1) * kChunk;
    if (filled == kChunk) chunks_.push_back(std::make_unique_for_overwrite<char[]>(kChunk));
    const std::size_t used = filled == kChunk ? 0 : filled;
    const std::size_t count = std::min(size, kChunk - used);
    std::memcpy(chunks_.back().get() + used, data, count);
    size_ += count;
    data += count;
    size -= count;
  }
}

bool StreamComparison::HeldBytes::MatchAndDrop(const char* data, std::size_t size) {
  while (size > 0) {
    const std::size_t count = std::min(size, kChunk - first_);
    // Earlier chunks may already be dropped on failure; Take then clears the rest.
    if (std::memcmp(chunks_.front().get() + first_, data, count) != 0) return false;
    first_ += count;
    size_ -= count;
    data += count;
    size -= count;
    if (size_ == 0) {
      Clear();
    } else if (first_ == kChunk) {
      chunks_.pop_front();
      first_ = 0;
    }
  }
  return true;
}

void StreamComparison::HeldBytes::Clear() {
  chunks_.clear();
  first_ = 0;
  size_ = 0;
}

}  // namespace kalvoro
