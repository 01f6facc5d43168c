#include "input_reader.h"

#include <algorithm>
#include <cstring>

namespace kalvoro {

namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// Nonzero exactly when one of the eight bytes of `word` is zero.
constexpr std::uint64_t ZeroByteIn(std::uint64_t word) { return (word - kEveryByte) & ~word & kHighBits; }

constexpr bool HasLineStop(std::uint64_t word) {
  return (ZeroByteIn(word ^ ('\r' * kEveryByte)) | ZeroByteIn(word ^ ('\n' * kEveryByte)) |
          ZeroByteIn(word ^ (InputReader::kEndMark * kEveryByte))) != 0;
}

constexpr bool IsLineStop(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte == '\r' || byte == '\n' || byte == InputReader::kEndMark;
}

}  // namespace

// Lines can be a gigabyte long, so the search skips eight bytes at a time while none of
// them stops the line.
const char* FindLineStop(const char* begin, const char* end) {
  const char* p = begin;
  while (end - p >= 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    if (HasLineStop(word)) break;
    p += 8;
  }
  for (; p != end; ++p) {
    if (IsLineStop(*p)) return p;
  }
  return end;
}

InputReader::InputReader(ByteSource& source, std::size_t buffer_size)
    : source_(source), buffer_(std::max<std::size_t>(buffer_size, 1)) {}

bool InputReader::Fill() {
  base_ += end_;
  pos_ = 0;
  end_ = 0;
  end_ = source_.Read(buffer_.data(), buffer_.size());
  return end_ > 0;
}

bool InputReader::OnlyEndMarksRemain() {
  for (;;) {
    if (pos_ == end_ && !Fill()) return true;
    const auto* begin = buffer_.data() + pos_;
    const auto* end = buffer_.data() + end_;
    const auto* other = std::find_if(begin, end, [](char c) {
      return static_cast<unsigned char>(c) != kEndMark;
    });
    if (other != end) return false;
    pos_ = end_;
  }
}

}  // namespace kalvoro
