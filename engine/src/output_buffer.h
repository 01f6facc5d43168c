#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <vector>

#include "copy_padding.h"
#include "kalvoro/stream.h"

namespace kalvoro {

// A translation of every byte value, used for whole runs of bytes at a time.
using ByteTable = std::array<unsigned char, 256>;

// Where an output buffer's full buffers go and its empty ones come from, so that a filled
// buffer can be handed on whole rather than copied.
class OutputDrain {
 public:
  virtual ~OutputDrain() = default;

  // A buffer to fill, writable kCopyPadding bytes past the capacity it was made for.
  virtual char* Take() = 0;

  // Takes over `buffer`, which holds `size` bytes of output.
  virtual void Hand(char* buffer, std::size_t size) = 0;

  // Takes back a buffer that holds no output.
  virtual void Return(char* buffer) noexcept = 0;
};

// Writes each buffer it is handed to a sink, and fills one buffer of its own over and over.
class SinkDrain : public OutputDrain {
 public:
  SinkDrain(ByteSink& sink, std::size_t capacity);
  char* Take() override { return buffer_.data(); }
  void Hand(char* buffer, std::size_t size) override { sink_.Write(buffer, size); }
  void Return(char*) noexcept override {}

 private:
  ByteSink& sink_;
  std::vector<char> buffer_;
};

// Collects output bytes and hands them on in large blocks.
class OutputBuffer {
 public:
  // Writes to `sink` through a buffer of its own.
  OutputBuffer(ByteSink& sink, std::size_t capacity);
  // Fills the buffers of `drain`, of `capacity` bytes each.
  OutputBuffer(OutputDrain& drain, std::size_t capacity);
  OutputBuffer(const OutputBuffer&) = delete;
  OutputBuffer& operator=(const OutputBuffer&) = delete;
  ~OutputBuffer();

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

  // Appends table[b] for every byte b, where the table keeps every byte below 0x80 as it
  // is, and adds marked[b] for every byte from 0x80 up to `marked_count`; returns whether
  // any byte came out different.
  bool AppendTranslated(const char* data, std::size_t size, const ByteTable& table, const ByteTable& marked,
                        std::uint64_t& marked_count);

  // Hands everything collected so far on and goes on in a fresh buffer.
  void Flush();

  // Hands everything collected so far on and gives the buffer up; nothing may follow.
  void Finish();

 private:
  void AppendInPieces(const char* data, std::size_t size);
  void Start();

  std::optional<SinkDrain> own_drain_;
  OutputDrain& drain_;
  const std::size_t capacity_;
  char* buffer_ = nullptr;  // the one being filled
  char* free_ = nullptr;    // its first unused byte
  char* limit_ = nullptr;   // its end
};

}  // namespace kalvoro
