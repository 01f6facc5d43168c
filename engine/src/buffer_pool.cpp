/*
 * Allocates the buffers once; made_ owns them throughout, while spare_ lends out bare pointers,
 * and reclaiming rebuilds that list without allocating new buffers.
 */
#include "buffer_pool.h"

namespace kalvoro {

BufferPool::BufferPool(std::size_t buffer_size, std::size_t count) {
  made_.reserve(count);
  spare_.reserve(count);
  for (std::size_t i = 0; i < count; ++i) {
    made_.push_back(std::make_unique_for_overwrite<char[]>(buffer_size));
    spare_.push_back(made_.back().get());
  }
}

void BufferPool::ReclaimAll() {
  spare_.clear();
  for (const std::unique_ptr<char[]>& buffer : made_) spare_.push_back(buffer.get());
}

}  // namespace kalvoro
