#include "output_buffer.h"

#include <algorithm>
#include <cstring>

namespace kalvoro {

OutputBuffer::OutputBuffer(ByteSink& sink, std::size_t capacity)
    : sink_(sink), buffer_(std::max<std::size_t>(capacity, 1)) {}

void OutputBuffer::Append(const char* data, std::size_t size) {
  while (size > 0) {
    if (used_ == buffer_.size()) Flush();
    const std::size_t n = std::min(size, buffer_.size() - used_);
    std::memcpy(buffer_.data() + used_, data, n);
    used_ += n;
    data += n;
    size -= n;
  }
}

bool OutputBuffer::AppendTranslated(const char* data, std::size_t size, const ByteTable& table) {
  unsigned char differences = 0;
  while (size > 0) {
    if (used_ == buffer_.size()) Flush();
    const std::size_t n = std::min(size, buffer_.size() - used_);
    auto* out = reinterpret_cast<unsigned char*>(buffer_.data() + used_);
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    for (std::size_t i = 0; i < n; ++i) {
      out[i] = table[in[i]];
      differences |= static_cast<unsigned char>(out[i] ^ in[i]);
    }
    used_ += n;
    data += n;
    size -= n;
  }
  return differences != 0;
}

void OutputBuffer::Flush() {
  if (used_ == 0) return;
  sink_.Write(buffer_.data(), used_);
  used_ = 0;
}

}  // namespace kalvoro
