/*
 * Replaces files in the benchmarks with a source over memory, a sink that drops its input, and a
 * helper that collects a generated drawing into one string. The source views the caller's bytes
 * without copying them, so the string has to outlive it.
 */
#pragma once

#include <algorithm>
#include <cstdint>
#include <string>
#include <string_view>

#include "kalvoro/stream.h"
#include "sample_drawing.h"

namespace kalvoro::bench {

// Reads a string from its start, so that benchmarks measure the engine, not a disk.
class MemorySource : public ByteSource {
 public:
  explicit MemorySource(std::string_view data) : data_(data) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    // Ten bytes read with a capacity of 4 give 4, 4, 2 and then 0 at the end. position_ never
    // passes the size, so the subtraction cannot wrap.
    const std::size_t count = std::min(capacity, data_.size() - position_);
    std::copy_n(data_.data() + position_, count, buffer);
    position_ += count;
    return count;
  }
  void Rewind() override { position_ = 0; }

 private:
  std::string_view data_;
  std::size_t position_ = 0;
};

class DiscardSink : public ByteSink {
 public:
  void Write(const char*, std::size_t) override {}
  void Restart() override {}
};

inline std::string SampleDrawing(std::uint64_t size, Layout layout) {
  std::string drawing;
  WriteSampleDrawing(size, layout, [&](std::string_view piece) { drawing += piece; });
  return drawing;
}

}  // namespace kalvoro::bench
