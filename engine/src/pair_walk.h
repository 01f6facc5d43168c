#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "line_ends.h"

namespace kalvoro {

// Where a walk over pairs stopped: at the first line of the pair it left, after `pairs` pairs.
struct PairWalkEnd {
  const char* next;
  std::uint64_t pairs;
};

// Walks the pairs of group code line and value line in [begin, end) from the start of a pair,
// in a file with `line_ends` (decided), by bit masks of 64-byte windows: a window whose
// bytes are all ordinary costs a few instructions, however many lines it holds. Only the
// pairs that hold a notable byte (PairWindow) are handed to `visit(code, value)`, in input
// order, each line without its line end. The walk stops before a pair that `visit` refuses,
// before a pair with a stray byte, and before the pair in progress at the last 64-byte
// window that ends before `end`; the byte after that window, and 8 bytes from each line,
// must be readable.
template <typename Visit>
PairWalkEnd WalkPairs(const char* begin, const char* end, LineEnds line_ends, Visit visit) {
  constexpr std::size_t kBatch = 16;
  const std::size_t line_end_size = LoneLfEndsLines(line_ends) ? 1 : 2;
  const char* pair = begin;          // the first line of the pair in progress
  const char* line = begin;          // the line in progress
  const char* code_end = nullptr;    // the end of the pair's code line, once it is behind
  bool notable = false;              // the pair in progress holds a notable byte so far
  std::uint64_t pairs = 0;
  std::array<PairWindow, kBatch> masks;
  for (const char* batch = begin; end - batch > 64;) {
    const std::size_t windows = std::min(kBatch, static_cast<std::size_t>(end - batch - 1) / 64);
    MarkPairWindows(batch, windows, line_ends, batch != begin && batch[-1] == '\r', masks.data());
    for (std::size_t w = 0; w < windows; ++w) {
      const char* const window = batch + 64 * w;
      const PairWindow& m = masks[w];
      std::uint64_t stops = m.stops;
      if ((m.strays | m.notable) == 0 && !notable) {
        // Every line that ends here is passed over: only where the pair in progress now
        // begins, and where its code line ends, are needed.
        if (stops == 0) continue;
        const int last = 63 - std::countl_zero(stops);
        const bool in_value = code_end != nullptr;
        const int ends = std::popcount(stops) + (in_value ? 1 : 0);
        pairs += static_cast<std::uint64_t>(ends / 2);
        if (ends % 2 == 0) {
          code_end = nullptr;
          pair = window + last + line_end_size;
        } else {
          code_end = window + last;
          // The code line that ends last began after the stop before it; with none here, it
          // is the line in progress, where the pair already begins.
          const std::uint64_t before_last = stops & ~(std::uint64_t{1} << last);
          if (before_last != 0) pair = window + (63 - std::countl_zero(before_last)) + line_end_size;
        }
        line = window + last + line_end_size;
        continue;
      }
      // A window with something to look at: its lines are taken one at a time.
      const std::uint64_t before_stray = m.strays != 0 ? (std::uint64_t{1} << std::countr_zero(m.strays)) - 1 : ~std::uint64_t{0};
      std::uint64_t unseen = m.notable;
      for (stops &= before_stray; stops != 0; stops &= stops - 1) {
        const int at = std::countr_zero(stops);
        const std::uint64_t before = (std::uint64_t{1} << at) - 1;
        notable = notable || (unseen & before) != 0;
        unseen &= ~before;
        const char* const stop = window + at;
        if (code_end == nullptr) {
          code_end = stop;
        } else {
          if (notable && !visit(std::string_view(pair, static_cast<std::size_t>(code_end - pair)),
                                std::string_view(line, static_cast<std::size_t>(stop - line)))) {
            return {pair, pairs};
          }
          ++pairs;
          notable = false;
          code_end = nullptr;
          pair = stop + line_end_size;
        }
        line = stop + line_end_size;
      }
      if (m.strays != 0) return {pair, pairs};
      notable = notable || unseen != 0;
    }
    batch += 64 * windows;
  }
  return {pair, pairs};
}

}  // namespace kalvoro
