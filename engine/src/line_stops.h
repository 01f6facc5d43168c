#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "line_ends.h"

namespace kalvoro {

// Finds the bytes that stop a line (CR, LF, Ctrl-Z) in one piece of input from bit masks of
// its 64-byte windows, marked many windows at a time: a line then costs a few instructions
// to find, whatever its length, rather than a search of its own.
class LineStopScanner {
 public:
  LineStopScanner(const char* begin, const char* end) : begin_(begin), end_(end) {}

  // The first stop at or after `p`, or the end of the piece; `p` never goes back.
  const char* Find(const char* p) {
    for (;;) {
      const auto offset = static_cast<std::size_t>(p - begin_);
      std::size_t window = offset / 64;
      if (window < marked_) {
        const std::uint64_t here = masks_[window] & (~std::uint64_t{0} << (offset % 64));
        if (here != 0) return begin_ + 64 * window + std::countr_zero(here);
        for (++window; window < marked_; ++window) {
          if (masks_[window] != 0) return begin_ + 64 * window + std::countr_zero(masks_[window]);
        }
        p = begin_ + 64 * marked_;
      }
      if (p >= end_) return end_;
      Mark(p);
    }
  }

 private:
  static constexpr std::size_t kWindows = 16;

  // Marks the windows from `from` on; the last, short window of the piece is marked in a
  // copy, so that no stop past the piece's end is ever found.
  void Mark(const char* from) {
    begin_ = from;
    const auto whole = static_cast<std::size_t>(end_ - from) / 64;
    if (whole > 0) {
      marked_ = std::min(whole, kWindows);
      MarkLineStops(from, marked_, masks_.data());
      return;
    }
    std::array<char, 64> last{};
    std::memcpy(last.data(), from, static_cast<std::size_t>(end_ - from));
    MarkLineStops(last.data(), 1, masks_.data());
    marked_ = 1;
  }

  const char* begin_;  // of the first marked window
  const char* end_;
  std::size_t marked_ = 0;
  std::array<std::uint64_t, kWindows> masks_;
};

}  // namespace kalvoro
