#pragma once

#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <optional>
#include <span>
#include <vector>

#include "copy_padding.h"
#include "input_feed.h"
#include "kalvoro/stream.h"
#include "line_end_style.h"
#include "line_ends.h"

namespace kalvoro {

// Reads a byte source through one buffer of its own.
class SourceFeed : public InputFeed {
 public:
  SourceFeed(ByteSource& source, std::size_t buffer_size);
  std::span<const char> Next() override;

 private:
  ByteSource& source_;
  std::vector<char> buffer_;
};

// Reads DXF text line by line from a feed, and keeps count of how far it has looked into
// the input, in the 128-byte blocks that progress is measured in.
class InputReader {
 public:
  // Reads a run of the input that starts at `offset`, in a file whose line ends are known
  // from the runs before it.
  InputReader(InputFeed& feed, std::uint64_t offset, LineEnds line_ends);
  // Reads the whole of `source` through a buffer of `buffer_size` bytes.
  InputReader(ByteSource& source, std::size_t buffer_size);
  InputReader(const InputReader&) = delete;
  InputReader& operator=(const InputReader&) = delete;

  // True when the next byte is missing or is the end mark.
  bool AtEnd() {
    if (Exhausted()) return true;
    next_looked_at_ = true;
    return static_cast<unsigned char>(*next_) == kEndMark;
  }

  // True when the run of input has no byte left.
  bool Exhausted() { return next_ == end_ && !Fill(); }

  // True when the run is over and more input follows it.
  bool RunEndsHere() { return Exhausted() && feed_.InputGoesOn(); }

  // Hands the next line to `consume` in one or more pieces and takes its line end off
  // the input: CR LF, a lone CR, or a lone LF where it ends lines. An end mark stays in the
  // input. At the end of the input the line is empty. Each piece stays readable
  // kCopyPadding bytes past its end.
  template <typename Consumer>
  void ReadLine(Consumer&& consume);

  // Reads past the end mark; true when nothing but further end marks follows it.
  bool OnlyEndMarksRemain();

  // The number of bytes from the start of the input up to the last one looked at: every
  // byte before the next one has been, and the next one may have been peeked at.
  std::uint64_t bytes_looked_at() const {
    return base_ + static_cast<std::uint64_t>(next_ - begin_) + (next_looked_at_ ? 1 : 0);
  }

  // The offset in the input of the next byte to read.
  std::uint64_t position() const { return base_ + static_cast<std::uint64_t>(next_ - begin_); }

  LineEnds line_ends() const { return line_ends_; }

  // The unread rest of the current piece, readable kCopyPadding bytes past its end; a pass
  // that finds whole lines in it takes them off with SkipTo rather than line by line.
  const char* piece_next() const { return next_; }
  const char* piece_end() const { return end_; }

  // Takes the bytes of the current piece before `next` off the input; `looked_at` when the
  // byte at `next` was peeked at, as after a lone CR.
  void SkipTo(const char* next, bool looked_at) {
    next_ = next;
    next_looked_at_ = looked_at;
  }

  // The input offset of a byte of the current piece.
  std::uint64_t OffsetOf(const char* p) const { return base_ + static_cast<std::uint64_t>(p - begin_); }

 private:
  bool Fill();
  void MoveTo(const char* next) {
    next_ = next;
    next_looked_at_ = false;
  }

  std::optional<SourceFeed> own_feed_;
  InputFeed& feed_;
  const char* begin_ = nullptr;  // the current piece
  const char* next_ = nullptr;
  const char* end_ = nullptr;
  bool next_looked_at_ = false;
  std::uint64_t base_;  // the input offset of begin_
  LineEnds line_ends_;
};

// The buffer positions are copied into locals, since `consume` writes bytes through a
// char pointer, which the compiler must assume could change any member.
template <typename Consumer>
void InputReader::ReadLine(Consumer&& consume) {
  for (;;) {
    if (next_ == end_ && !Fill()) return;
    const char* const begin = next_;
    const char* const end = end_;
    const char* const stop = FindLineStop(begin, end);
    if (stop == end) {
      if (stop != begin) consume(begin, static_cast<std::size_t>(stop - begin));
      MoveTo(end);
      continue;
    }
    const auto byte = static_cast<unsigned char>(*stop);
    if (byte == '\n' && !LoneLfEndsLines(line_ends_)) {
      consume(begin, static_cast<std::size_t>(stop + 1 - begin));
      MoveTo(stop + 1);
      continue;
    }
    if (stop != begin) consume(begin, static_cast<std::size_t>(stop - begin));
    if (byte == kEndMark) {
      next_ = stop;
      next_looked_at_ = true;
      return;
    }
    if (line_ends_ == LineEnds::kUndecided) line_ends_ = byte == '\n' ? LineEnds::kCrAndLf : LineEnds::kCrOnly;
    MoveTo(stop + 1);
    if (byte == '\r') {
      if (next_ == end_ && !Fill()) {
        next_looked_at_ = feed_.InputGoesOn();
        return;
      }
      next_looked_at_ = true;
      if (*next_ == '\n') MoveTo(next_ + 1);
    }
    return;
  }
}

}  // namespace kalvoro
