#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

#include "kalvoro/stream.h"

namespace kalvoro {

// Reads no more than the first `limit` bytes of a source, and keeps them: a pass judges a
// drawing's first block by them, and where that block does not settle how to convert it,
// judges the whole drawing from them on without reading them again.
class FirstBlockSource : public ByteSource {
 public:
  FirstBlockSource(ByteSource& input, std::uint64_t limit) : input_(input), limit_(limit) {}

  std::size_t Read(char* buffer, std::size_t capacity) override {
    const std::uint64_t left = limit_ - kept_.size();
    if (left == 0) return 0;
    // Only a drawing of more than one block is read so; a small one costs no block of memory.
    if (kept_.empty()) kept_.reserve(static_cast<std::size_t>(limit_));
    const std::size_t count = input_.Read(buffer, static_cast<std::size_t>(std::min<std::uint64_t>(capacity, left)));
    kept_.append(buffer, count);
    return count;
  }

  void Rewind() override {
    input_.Rewind();
    kept_.clear();
  }

  const std::string& kept() const { return kept_; }

 private:
  ByteSource& input_;
  const std::uint64_t limit_;
  std::string kept_;
};

// Reads the bytes that a FirstBlockSource kept, then the rest of its source.
class ResumedSource : public ByteSource {
 public:
  ResumedSource(const std::string& first, ByteSource& rest) : first_(first), rest_(rest) {}

  std::size_t Read(char* buffer, std::size_t capacity) override {
    if (position_ == first_.size()) return rest_.Read(buffer, capacity);
    const std::size_t count = std::min(capacity, first_.size() - position_);
    std::memcpy(buffer, first_.data() + position_, count);
    position_ += count;
    return count;
  }

  void Rewind() override {
    rest_.Rewind();
    position_ = first_.size();
  }

 private:
  const std::string& first_;
  ByteSource& rest_;
  std::size_t position_ = 0;
};

}  // namespace kalvoro
