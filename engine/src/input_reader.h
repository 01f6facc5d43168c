#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "kalvoro/stream.h"

namespace kalvoro {

// Finds the first CR, LF or Ctrl-Z in [begin, end), or returns end.
const char* FindLineStop(const char* begin, const char* end);

// Reads DXF text line by line through one large buffer, and keeps count of how far it has
// looked into the input, in the 128-byte blocks that progress is measured in.
class InputReader {
 public:
  static constexpr unsigned char kEndMark = 26;  // Ctrl-Z

  InputReader(ByteSource& source, std::size_t buffer_size);

  // True when the next byte is missing or is the end mark.
  bool AtEnd();

  // Hands the next line to `consume` in one or more pieces and takes its line end off
  // the input: CR LF, a lone CR or a lone LF. An end mark stays in the input. At the end
  // of the input the line is empty.
  template <typename Consumer>
  void ReadLine(Consumer&& consume);

  // Reads past the end mark; true when nothing but further end marks follows it.
  bool OnlyEndMarksRemain();

  // The number of bytes from the start of the input up to the last one looked at.
  std::uint64_t bytes_looked_at() const { return looked_end_; }

 private:
  bool Fill();
  void LookAt(std::size_t index) {
    const std::uint64_t end = base_ + index + 1;
    if (end > looked_end_) looked_end_ = end;
  }

  ByteSource& source_;
  std::vector<char> buffer_;
  std::size_t pos_ = 0;
  std::size_t end_ = 0;
  std::uint64_t base_ = 0;  // the input offset of buffer_[0]
  std::uint64_t looked_end_ = 0;
};

template <typename Consumer>
void InputReader::ReadLine(Consumer&& consume) {
  for (;;) {
    if (pos_ == end_ && !Fill()) return;
    const char* begin = buffer_.data() + pos_;
    const char* stop = FindLineStop(begin, buffer_.data() + end_);
    const auto stop_index = static_cast<std::size_t>(stop - buffer_.data());
    if (stop_index == end_) {
      LookAt(end_ - 1);
      consume(begin, end_ - pos_);
      pos_ = end_;
      continue;
    }
    LookAt(stop_index);
    if (stop_index > pos_) consume(begin, stop_index - pos_);
    const auto byte = static_cast<unsigned char>(*stop);
    if (byte == kEndMark) {
      pos_ = stop_index;
      return;
    }
    pos_ = stop_index + 1;
    if (byte == '\r') {
      if (pos_ == end_ && !Fill()) return;
      LookAt(pos_);
      if (buffer_[pos_] == '\n') ++pos_;
    }
    return;
  }
}

}  // namespace kalvoro
