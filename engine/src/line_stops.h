#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "line_ends.h"

namespace kalvoro {

// Finds the bytes that stop a line (CR, LF, Ctrl-Z) in one piece of input, one after the
// other. The stops of many 64-byte windows at a time are marked as bit masks and laid out as
// a list of offsets, so that a line costs a few instructions to find, whatever its length,
// rather than a search of its own. The LF of a CR LF is left out: its line ends at the CR.
class LineStopScanner {
 public:
  LineStopScanner(const char* begin, const char* end) : begin_(begin), marked_end_(begin), end_(end) {}

  // The next stop of the piece, the first one at the first call, or the end of the piece
  // once they are all found.
  const char* Next() {
    while (next_ == count_) {
      if (marked_end_ >= end_) return end_;
      Mark(marked_end_);
    }
    return base_ + offsets_[next_++];
  }

 private:
  static constexpr std::size_t kWindows = 16;

  // Marks the windows from `from` on and lists their stops; the last, short window of the
  // piece is marked in a copy, so that no stop past the piece's end is ever found.
  void Mark(const char* from) {
    std::array<std::uint64_t, kWindows> masks;
    const auto whole = static_cast<std::size_t>(end_ - from) / 64;
    std::size_t windows = std::min(whole, kWindows);
    if (windows > 0) {
      MarkLineStops(from, windows, masks.data());
    } else {
      std::array<char, 64> last{};
      std::memcpy(last.data(), from, static_cast<std::size_t>(end_ - from));
      MarkLineStops(last.data(), 1, masks.data());
      windows = 1;
    }
    // The LF of a CR LF cut by the last batch's end is its CR's too.
    if (from != begin_ && from[-1] == '\r' && from[0] == '\n') masks[0] &= ~std::uint64_t{1};
    base_ = from;
    marked_end_ = from + 64 * windows;
    count_ = 0;
    next_ = 0;
    for (std::size_t w = 0; w < windows; ++w) {
      for (std::uint64_t bits = masks[w]; bits != 0; bits &= bits - 1) {
        offsets_[count_++] = static_cast<std::uint16_t>(64 * w + static_cast<std::size_t>(std::countr_zero(bits)));
      }
    }
  }

  const char* const begin_;
  const char* base_ = nullptr;  // of the first marked window
  const char* marked_end_;
  const char* const end_;
  std::size_t count_ = 0;  // stops listed
  std::size_t next_ = 0;   // the first listed stop not yet found
  std::array<std::uint16_t, 64 * kWindows> offsets_;
};

}  // namespace kalvoro
