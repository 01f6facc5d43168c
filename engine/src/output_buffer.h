#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <vector>

#include "copy_padding.h"
#include "kalvoro/stream.h"

namespace kalvoro {

// A translation of every byte value, used for whole runs of bytes at a time.
using ByteTable = std::array<unsigned char, 256>;

// Collects output bytes and hands them to a sink in large blocks.
class OutputBuffer {
 public:
  OutputBuffer(ByteSink& sink, std::size_t capacity);

  void Put(unsigned char byte) {
    if (free_ == limit_) Flush();
    *free_++ = static_cast<char>(byte);
  }

  // Appends bytes whose source stays readable kCopyPadding bytes past their end, as the
  // input reader's pieces do.
  void AppendPadded(const char* data, std::size_t size) {
    if (size <= kCopyPadding && size <= static_cast<std::size_t>(limit_ - free_)) {
      std::memcpy(free_, data, kCopyPadding);
      free_ += size;
      return;
    }
    Append(data, size);
  }

  void Append(const char* data, std::size_t size) {
    // Most lines fit into the space left, and this path stays small enough to inline.
    if (size <= static_cast<std::size_t>(limit_ - free_)) {
      std::memcpy(free_, data, size);
      free_ += size;
      return;
    }
    AppendInPieces(data, size);
  }

  // Appends table[b] for every byte b; returns whether any byte came out different.
  bool AppendTranslated(const char* data, std::size_t size, const ByteTable& table);

  // Hands everything collected so far to the sink.
  void Flush();

 private:
  void AppendInPieces(const char* data, std::size_t size);

  ByteSink& sink_;
  std::vector<char> buffer_;
  char* free_;   // the first unused byte
  char* limit_;  // the end of the buffer
};

}  // namespace kalvoro
