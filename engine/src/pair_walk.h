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
  bool after_lone_cr;  // the last pair ends in a lone CR: the byte at `next` was looked at
};

// The state of a walk over pairs of group code line and value line, advanced a window of
// 64 bytes at a time from its masks. The lines of a pair without a notable byte are passed
// over in bulk, from the window's masks alone: a window of ordinary bytes costs a few
// instructions however many lines it holds. A pair with one has its line ends taken one at
// a time, and is handed to `visit(code, value)`, each line without its line end.
template <typename Visit>
class PairWalk {
 public:
  PairWalk(const char* begin, Visit& visit) : pair_(begin), line_(begin), visit_(visit) {}

  // Walks the lines that end in `window`; false where the walk stops in it: before a pair
  // that `visit` refuses, or before the pair in progress at a stray byte.
  bool Window(const char* window, const PairWindow& masks) {
    std::uint64_t stops = masks.stops;
    if (masks.strays != 0) stops &= BitsBelow(std::countr_zero(masks.strays));
    std::uint64_t unseen = masks.notable;
    while (true) {
      if (!notable_) {
        if (unseen == 0) {
          PassOver(window, masks, stops);
          break;
        }
        const std::uint64_t before = BitsBelow(std::countr_zero(unseen));
        PassOver(window, masks, stops & before);
        stops &= ~before;
        notable_ = true;
      }
      if (stops == 0) break;
      const int at = std::countr_zero(stops);
      stops &= stops - 1;
      if (!EndLine(window, masks, at)) return false;
      unseen &= ~BitsBelow(at);
    }
    return masks.strays == 0;
  }

  PairWalkEnd End() const { return {pair_, pairs_, after_lone_cr_}; }

 private:
  static std::uint64_t BitsBelow(int bit) { return (std::uint64_t{1} << bit) - 1; }

  static int EndSize(const PairWindow& masks, int at) { return 1 + static_cast<int>((masks.cr_lf >> at) & 1); }

  // The pair in progress now begins after the line end at bit `at`.
  void BeginPairAfter(const char* window, const PairWindow& masks, int at) {
    pair_ = window + at + EndSize(masks, at);
    after_lone_cr_ = ((masks.lone_cr >> at) & 1) != 0;
  }

  // Passes over the lines that end at `stops`, whose pairs hold no notable byte.
  void PassOver(const char* window, const PairWindow& masks, std::uint64_t stops) {
    if (stops == 0) return;
    const int last = 63 - std::countl_zero(stops);
    const int ends = std::popcount(stops) + (code_end_ != nullptr ? 1 : 0);
    pairs_ += static_cast<std::uint64_t>(ends / 2);
    if (ends % 2 == 0) {
      code_end_ = nullptr;
      BeginPairAfter(window, masks, last);
    } else {
      // The last line is a code line, whose pair began after the line end before it; with
      // none here, it is the line in progress, where the pair already begins.
      code_end_ = window + last;
      const std::uint64_t before_last = stops & ~(std::uint64_t{1} << last);
      if (before_last != 0) BeginPairAfter(window, masks, 63 - std::countl_zero(before_last));
    }
    line_ = window + last + EndSize(masks, last);
  }

  // Ends the line in progress at bit `at`, visiting the pair it ends if that is notable.
  bool EndLine(const char* window, const PairWindow& masks, int at) {
    const char* const stop = window + at;
    if (code_end_ == nullptr) {
      code_end_ = stop;
    } else {
      const std::string_view code(pair_, static_cast<std::size_t>(code_end_ - pair_));
      if (notable_ && !visit_(code, std::string_view(line_, static_cast<std::size_t>(stop - line_)))) return false;
      ++pairs_;
      notable_ = false;
      code_end_ = nullptr;
      BeginPairAfter(window, masks, at);
    }
    line_ = stop + EndSize(masks, at);
    return true;
  }

  const char* pair_;                // the first line of the pair in progress
  const char* line_;                // the line in progress
  const char* code_end_ = nullptr;  // the end of the pair's code line, once that is behind
  bool notable_ = false;            // the pair in progress holds a notable byte
  bool after_lone_cr_ = false;
  std::uint64_t pairs_ = 0;
  Visit& visit_;
};

// Walks the pairs of group code line and value line in [begin, end) from the start of a
// pair, in a file with `line_ends` (decided), as PairWalk does: only the pairs that hold a
// notable byte (PairWindow) go to `visit`, in input order. The walk stops before a pair that
// `visit` refuses, before the pair in progress at a stray byte, and before the pair in
// progress at the last 64-byte window that ends before `end`; the byte after that window,
// and 8 bytes from each line, must be readable.
template <typename Visit>
PairWalkEnd WalkPairs(const char* begin, const char* end, LineEnds line_ends, Visit visit) {
  constexpr std::size_t kBatch = 16;
  PairWalk<Visit> walk(begin, visit);
  std::array<PairWindow, kBatch> masks;
  for (const char* batch = begin; end - batch > 64;) {
    const std::size_t windows = std::min(kBatch, static_cast<std::size_t>(end - batch - 1) / 64);
    MarkPairWindows(batch, windows, line_ends, batch != begin && batch[-1] == '\r', masks.data());
    for (std::size_t w = 0; w < windows; ++w) {
      if (!walk.Window(batch + 64 * w, masks[w])) return walk.End();
    }
    batch += 64 * windows;
  }
  return walk.End();
}

}  // namespace kalvoro
