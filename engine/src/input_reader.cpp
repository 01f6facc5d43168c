#include "input_reader.h"

#include <algorithm>

namespace kalvoro {

InputReader::InputReader(ByteSource& source, std::size_t buffer_size)
    : source_(source),
      buffer_(std::max<std::size_t>(buffer_size, 1) + kCopyPadding),
      next_(buffer_.data()),
      end_(next_) {}

bool InputReader::Fill() {
  base_ += static_cast<std::uint64_t>(end_ - buffer_.data());
  const std::size_t count = source_.Read(buffer_.data(), buffer_.size() - kCopyPadding);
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
