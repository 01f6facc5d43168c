#include "input_reader.h"

#include <algorithm>

namespace kalvoro {

const char* FindLineStop(const char* begin, const char* end) {
  for (const char* p = begin; p != end; ++p) {
    const auto byte = static_cast<unsigned char>(*p);
    if (byte == '\r' || byte == '\n' || byte == InputReader::kEndMark) return p;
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

bool InputReader::AtEnd() {
  if (pos_ == end_ && !Fill()) return true;
  LookAt(pos_);
  return static_cast<unsigned char>(buffer_[pos_]) == kEndMark;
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
