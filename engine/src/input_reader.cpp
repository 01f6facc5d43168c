#include "input_reader.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace kalvoro {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;

// The high bit of each byte of `word` that is zero, and of no other byte.
constexpr std::uint64_t ZeroBytes(std::uint64_t word) {
  return ~(((word & kLowBits) + kLowBits) | word | kLowBits);
}

constexpr std::uint64_t LineStops(std::uint64_t word) {
  return ZeroBytes(word ^ ('\r' * kEveryByte)) | ZeroBytes(word ^ ('\n' * kEveryByte)) |
         ZeroBytes(word ^ (InputReader::kEndMark * kEveryByte));
}

// The index, in memory order, of the first byte whose high bit is set in `bits`.
int FirstMarkedByte(std::uint64_t bits) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::countr_zero(bits) / 8;
  } else {
    return std::countl_zero(bits) / 8;
  }
}

constexpr bool IsLineStop(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte == '\r' || byte == '\n' || byte == InputReader::kEndMark;
}

}  // namespace

// Lines can be a gigabyte long or a few bytes short, so the search looks at eight bytes at
// a time and finds the stop among them without a branch per byte.
const char* FindLineStop(const char* begin, const char* end) {
  const char* p = begin;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (const std::uint64_t stops = LineStops(word)) return p + FirstMarkedByte(stops);
  }
  for (; p != end; ++p) {
    if (IsLineStop(*p)) return p;
  }
  return end;
}

InputReader::InputReader(ByteSource& source, std::size_t buffer_size)
    : source_(source), buffer_(std::max<std::size_t>(buffer_size, 1)), next_(buffer_.data()), end_(next_) {}

bool InputReader::Fill() {
  base_ += static_cast<std::uint64_t>(end_ - buffer_.data());
  const std::size_t count = source_.Read(buffer_.data(), buffer_.size());
  MoveTo(buffer_.data());
  end_ = next_ + count;
  return count > 0;
}

bool InputReader::OnlyEndMarksRemain() {
  for (;;) {
    if (next_ == end_ && !Fill()) return true;
    const char* other = std::find_if(next_, end_, [](char c) {
      return static_cast<unsigned char>(c) != kEndMark;
    });
    if (other != end_) return false;
    MoveTo(end_);
  }
}

}  // namespace kalvoro
