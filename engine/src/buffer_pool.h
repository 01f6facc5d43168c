#pragma once

#include <cstddef>
#include <memory>
#include <vector>

namespace kalvoro {

// A bounded set of buffers of one size, all made at once by the thread that makes the pool
// and kept until the pool ends, so that a buffer lost on a failing path is never leaked.
// Making them on one thread keeps them in one heap: buffers made by many threads would land
// in the heaps of those threads, which keep the memory after the pool ends. A buffer takes
// memory only once it is written to. Not synchronised: its owner guards it with its own lock.
class BufferPool {
 public:
  BufferPool(std::size_t buffer_size, std::size_t count);

  // Whether a buffer can be taken while `kept` more stay available for someone else.
  bool CanTake(std::size_t kept) const { return spare_.size() > kept; }

  // A buffer of the pool's size; only when CanTake(0).
  char* Take() {
    char* const buffer = spare_.back();
    spare_.pop_back();
    return buffer;
  }

  void Give(char* buffer) { spare_.push_back(buffer); }

  // Makes every buffer spare again, those a stopped user never gave back included; only
  // once no one holds one.
  void ReclaimAll();

 private:
  std::vector<std::unique_ptr<char[]>> made_;
  std::vector<char*> spare_;
};

}  // namespace kalvoro
