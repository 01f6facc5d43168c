#include "output_buffer.h"

#include <algorithm>
#include <cstring>

namespace kalvoro {

OutputBuffer::OutputBuffer(ByteSink& sink, std::size_t capacity)
    : sink_(sink),
      buffer_(std::max<std::size_t>(capacity, 1) + kCopyPadding),
      free_(buffer_.data()),
      limit_(buffer_.data() + buffer_.size() - kCopyPadding) {}

void OutputBuffer::AppendInPieces(const char* data, std::size_t size) {
  while (size > 0) {
    if (free_ == limit_) Flush();
    const std::size_t n = std::min(size, static_cast<std::size_t>(limit_ - free_));
    std::memcpy(free_, data, n);
    free_ += n;
    data += n;
    size -= n;
  }
}

bool OutputBuffer::AppendTranslated(const char* data, std::size_t size, const ByteTable& table) {
  unsigned char differences = 0;
  while (size > 0) {
    if (free_ == limit_) Flush();
    const std::size_t n = std::min(size, static_cast<std::size_t>(limit_ - free_));
    auto* out = reinterpret_cast<unsigned char*>(free_);
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = table[in[i]];
      differences |= static_cast<unsigned char>(out[i] ^ in[i]);
    }
    free_ += n;
    data += n;
    size -= n;
  }
  return differences != 0;
}

void OutputBuffer::Flush() {
  if (free_ == buffer_.data()) return;
  sink_.Write(buffer_.data(), static_cast<std::size_t>(free_ - buffer_.data()));
  free_ = buffer_.data();
}

}  // namespace kalvoro
