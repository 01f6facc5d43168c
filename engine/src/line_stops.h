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
// other, from bit masks of many 64-byte windows at a time: a line then costs a few
// instructions to find, whatever its length, rather than a search of its own. The LF of a
// CR LF is left out: its line ends at the CR.
class LineStopScanner {
 public:
  LineStopScanner(const char* begin, const char* end) : begin_(begin), marked_end_(begin), end_(end) {}

  // The next stop of the piece, the first one at the first call, or the end of the piece
  // once they are all found.
  const char* Next() {
    std::uint64_t bits = bits_;
    while (bits == 0) {
      if (window_ + 1 < windows_) {
        bits = masks_[++window_];
        window_begin_ += 64;
        continue;
      }
      if (marked_end_ >= end_) return end_;
      Mark(marked_end_);
      bits = bits_;
    }
    bits_ = bits & (bits - 1);
    return window_begin_ + std::countr_zero(bits);
  }

 private:
  static constexpr std::size_t kWindows = 16;

  // Marks the windows from `from` on; the last, short window of the piece is marked in a
  // copy, so that no stop past the piece's end is ever found.
  void Mark(const char* from) {
    const auto whole = static_cast<std::size_t>(end_ - from) / 64;
    windows_ = std::min(whole, kWindows);
    if (windows_ > 0) {
      MarkLineStops(from, windows_, masks_.data());
    } else {
      std::array<char, 64> last{};
      std::memcpy(last.data(), from, static_cast<std::size_t>(end_ - from));
      MarkLineStops(last.data(), 1, masks_.data());
      windows_ = 1;
    }
    // The LF of a CR LF cut by the last batch's end is its CR's too.
    if (from != begin_ && from[-1] == '\r' && from[0] == '\n') masks_[0] &= ~std::uint64_t{1};
    window_begin_ = from;
    marked_end_ = from + 64 * windows_;
    window_ = 0;
    bits_ = masks_[0];
  }

  const char* const begin_;
  const char* window_begin_ = nullptr;  // of the window at hand
  const char* marked_end_;
  const char* const end_;
  std::uint64_t bits_ = 0;     // the stops of the window at hand not yet found
  std::size_t window_ = 0;     // the window at hand
  std::size_t windows_ = 0;    // marked
  std::array<std::uint64_t, kWindows> masks_;
};

}  // namespace kalvoro
