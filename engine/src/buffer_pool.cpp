#include "buffer_pool.h"

namespace kalvoro {

char* BufferPool::Take() {
  if (!spare_.empty()) {
    char* const buffer = spare_.back();
    spare_.pop_back();
    return buffer;
  }
  made_.push_back(std::make_unique_for_overwrite<char[]>(buffer_size_));
  return made_.back().get();
}

}  // namespace kalvoro
