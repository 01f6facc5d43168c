/*
 * Supplies the line reader with input piece by piece, keeping its offsets continuous from one
 * piece to the next.
 */
#include "input_reader.h"

#include <algorithm>

namespace kalvoro {

// A size of 0 becomes 1, since a read with no capacity would pass for the end of the input.
SourceFeed::SourceFeed(ByteSource& source, std::size_t buffer_size)
    : source_(source), buffer_(std::max<std::size_t>(buffer_size, 1) + kCopyPadding) {}

std::span<const char> SourceFeed::Next() {
  return {buffer_.data(), source_.Read(buffer_.data(), buffer_.size() - kCopyPadding)};
}

InputReader::InputReader(InputFeed& feed, std::uint64_t offset, LineEnds line_ends)
    : feed_(feed), base_(offset), line_ends_(line_ends) {}

InputReader::InputReader(ByteSource& source, std::size_t buffer_size)
    : own_feed_(std::in_place, source, buffer_size), feed_(*own_feed_), base_(0), line_ends_(LineEnds::kUndecided) {}

bool InputReader::Fill() {
  // Must come before begin_ changes: after a 100-byte piece at offset 0, the next starts at 100.
  base_ += static_cast<std::uint64_t>(end_ - begin_);
  const std::span<const char> piece = feed_.Next();
  begin_ = piece.data();
  end_ = begin_ + piece.size();
  MoveTo(begin_);
  return !piece.empty();
}

bool InputReader::OnlyEndMarksRemain() {
  for (;;) {
    if (Exhausted()) return true;
    const char* other = std::find_if(next_, end_, [](char c) {
      return static_cast<unsigned char>(c) != kEndMark;
    });
    if (other != end_) return false;
    // Uses up the piece, so that Exhausted fetches another.
    MoveTo(end_);
  }
}

}  // namespace kalvoro
