#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace kalvoro {

// A bounded set of buffers of one size, each made when it is first needed and kept until the
// pool ends, so that a buffer lost on a failing path is never leaked. Not synchronised: its
// owner guards it with its own lock.
class BufferPool {
 public:
  BufferPool(std::size_t buffer_size, std::size_t limit) : buffer_size_(buffer_size), limit_(limit) {
    made_.reserve(limit);
  }

  // Whether a buffer can be taken while `kept` more stay available for someone else.
  bool CanTake(std::size_t kept) const { return spare_.size() + (limit_ - made_.size()) > kept; }

  // A buffer of buffer_size bytes; only when CanTake(0).
  char* Take();

  void Give(char* buffer) { spare_.push_back(buffer); }

 private:
  const std::size_t buffer_size_;
  const std::size_t limit_;
  std::vector<std::unique_ptr<char[]>> made_;
  std::vector<char*> spare_;
};

}  // namespace kalvoro
