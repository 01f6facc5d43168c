/*
 * Gathers output in one buffer at a time and passes each filled one to a drain, either a given one
 * or its own that writes to a sink. Appends fill the space between the free position and the
 * limit, and a full buffer goes out only when more bytes arrive. The last bytes leave through an
 * explicit flush or finish, since destruction hands nothing on.
 */
#include "output_buffer.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <utility>

namespace kalvoro {

SinkDrain::SinkDrain(ByteSink& sink, std::size_t capacity)
    : sink_(sink), buffer_(std::max<std::size_t>(capacity, 1) + kCopyPadding) {}

OutputBuffer::OutputBuffer(ByteSink& sink, std::size_t capacity)
    : own_drain_(std::in_place, sink, capacity), drain_(*own_drain_), capacity_(std::max<std::size_t>(capacity, 1)) {
  Start();
}

OutputBuffer::OutputBuffer(OutputDrain& drain, std::size_t capacity)
    : drain_(drain), capacity_(std::max<std::size_t>(capacity, 1)) {
  Start();
}

OutputBuffer::~OutputBuffer() {
  // Null after Finish, or when Hand threw, so a buffer already handed over is not returned as
  // well.
  if (buffer_ != nullptr) drain_.Return(buffer_);
}

void OutputBuffer::Start() {
  buffer_ = drain_.Take();
  free_ = buffer_;
  limit_ = buffer_ + capacity_;
}

void OutputBuffer::AppendInPieces(const char* data, std::size_t size) {
  // With 5 bytes free and a capacity of 8, 12 bytes go out as 5, a flush, then 7.
  while (size > 0) {
    if (free_ == limit_) Flush();
    const std::size_t n = std::min(size, static_cast<std::size_t>(limit_ - free_));
    std::memcpy(free_, data, n);
    free_ += n;
    data += n;
    size -= n;
  }
}

bool OutputBuffer::AppendTranslated(const char* data, std::size_t size, const ByteTable& table, const ByteTable& marked,
                                    std::uint64_t& marked_count) {
  constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;
  unsigned char differences = 0;
  std::uint64_t count = 0;
  while (size > 0) {
    if (free_ == limit_) Flush();
    const std::size_t n = std::min(size, static_cast<std::size_t>(limit_ - free_));
    auto* out = reinterpret_cast<unsigned char*>(free_);
    const auto* in = reinterpret_cast<const unsigned char*>(data);
    std::size_t i = 0;
    // Eight bytes at a time: the table keeps ASCII, so a word is copied as it is and only
    // its bytes from 0x80 up, mostly one or two accented letters, are looked up.
    for (std::uint64_t word; n - i >= 8; i += 8) {
      std::memcpy(&word, in + i, sizeof word);
      std::memcpy(out + i, &word, sizeof word);
      for (std::uint64_t high = word & kHighBits; high != 0; high &= high - 1) {
        // The lowest set bit is the earliest byte in little-endian order: bit 23 gives 23 / 8 = 2,
        // the third byte.
        const std::size_t k = i + static_cast<std::size_t>(std::countr_zero(high)) / 8;
        out[k] = table[in[k]];
        differences |= static_cast<unsigned char>(out[k] ^ in[k]);
        count += marked[in[k]];
      }
    }
    // The tail looks up ASCII bytes too, so the count relies on `marked` being 0 for them.
    for (; i < n; ++i) {
      out[i] = table[in[i]];
      differences |= static_cast<unsigned char>(out[i] ^ in[i]);
      count += marked[in[i]];
    }
    free_ += n;
    data += n;
    size -= n;
  }
  marked_count += count;
  return differences != 0;
}

void OutputBuffer::Flush() {
  if (free_ == buffer_) return;
  const auto size = static_cast<std::size_t>(free_ - buffer_);
  drain_.Hand(std::exchange(buffer_, nullptr), size);
  Start();
}

void OutputBuffer::Finish() {
  char* const full = std::exchange(buffer_, nullptr);
  const auto size = static_cast<std::size_t>(free_ - full);
  free_ = limit_ = nullptr;
  // An empty buffer is returned, so the drain gets no block of size 0.
  if (size > 0) {
    drain_.Hand(full, size);
  } else {
    drain_.Return(full);
  }
}

}  // namespace kalvoro
