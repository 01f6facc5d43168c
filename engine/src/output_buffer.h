#pragma once

#include <array>
#include <cstddef>
#include <vector>

#include "kalvoro/stream.h"

namespace kalvoro {

// A translation of every byte value, used for whole runs of bytes at a time.
using ByteTable = std::array<unsigned char, 256>;

// Collects output bytes and hands them to a sink in large blocks.
class OutputBuffer {
 public:
  OutputBuffer(ByteSink& sink, std::size_t capacity);

  void Put(unsigned char byte) {
    if (used_ == buffer_.size()) Flush();
    buffer_[used_++] = static_cast<char>(byte);
  }

  void Append(const char* data, std::size_t size);

  // Appends table[b] for every byte b; returns whether any byte came out different.
  bool AppendTranslated(const char* data, std::size_t size, const ByteTable& table);

  // Hands everything collected so far to the sink.
  void Flush();

 private:
  ByteSink& sink_;
  std::vector<char> buffer_;
  std::size_t used_ = 0;
};

}  // namespace kalvoro
