#pragma once

#include <algorithm>
#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <initializer_list>

#include "bit_count.h"
#include "line_ends.h"

namespace kalvoro {

// A line that a piece of input holds whole, with what decides its line end.
struct WholeLine {
  const char* begin;
  const char* end;   // where its line end begins
  const char* next;  // the first byte after its line end
  bool cr_lf;        // it ends in CR LF, as the output writes it: the line goes out as it came
  bool lone_cr;      // it ends in a lone CR, and the byte after it was looked at
};

// Where a walk over pairs stopped: at the first line of the pair it left, after `pairs` pairs.
struct PairWalkEnd {
  const char* next;
  std::uint64_t pairs;
  bool after_lone_cr;  // the last pair ends in a lone CR: the byte at `next` was looked at
};

// The state of a walk over pairs of group code line and value line, advanced a window of
// 64 bytes at a time from its masks. The lines of a pair without a byte that the visitor
// finds notable are passed over in bulk, from the window's masks alone: a window of
// ordinary bytes costs a few instructions however many lines it holds. A pair with one has
// its line ends taken one at a time and goes to the visitor.
//
// The visitor has:
// - `Notable(masks)`, the bytes of a window that make a pair worth a visit;
// - `Watch()`, a byte from the walk's first on, or nullptr: the pair that ends first at or
//   after it is visited whatever its bytes, and the watch is taken again after each visit;
// - `Visit(code, value, pairs_before)`, false where the walk is to stop before the pair;
// - with `kRewritesLineEnds`, `PassLineEnd(end, next)`, told of each line end other than
//   CR LF, a single byte, of the whole pairs passed over, in input order.
template <typename Visitor>
class PairWalk {
 public:
  PairWalk(const char* begin, Visitor& visitor)
      : first_(begin), pair_(begin), line_(begin), watch_(visitor.Watch()), visitor_(visitor) {}

  // Walks the lines that end in `window`; false where the walk stops in it: before a pair
  // that the visitor refuses, or before the pair in progress at a stray byte.
  bool Window(const char* window, const PairWindow& masks) {
    std::uint64_t stops = masks.stops;
    if (masks.strays != 0) stops &= BitsBelow(std::countr_zero(masks.strays));
    const std::uint64_t notable = visitor_.Notable(masks);
    std::uint64_t watched = WatchedBits(window);
    std::uint64_t unseen = notable | watched;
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
      const char* const watch = watch_;
      if (!EndLine(window, masks, at)) return false;
      if (watch_ != watch) watched = WatchedBits(window);
      // The bits up to the line end are taken.
      unseen = (notable | watched) & ~((std::uint64_t{2} << at) - 1);
    }
    return masks.strays == 0;
  }

  PairWalkEnd End() const { return {pair_, pairs_, after_lone_cr_}; }

 private:
  static std::uint64_t BitsBelow(int bit) { return (std::uint64_t{1} << bit) - 1; }

  static int EndSize(const PairWindow& masks, int at) { return 1 + static_cast<int>((masks.cr_lf >> at) & 1); }

  // The two bytes before the watched one, within the walk and the window: the pair that
  // holds the first of them ends at or after the watched byte, or the pair after it does.
  std::uint64_t WatchedBits(const char* window) const {
    if (watch_ == nullptr) return 0;
    const auto watched = static_cast<std::size_t>(watch_ - first_);
    const auto from = static_cast<std::size_t>(window - first_);
    if (watched >= from + 66) return 0;
    std::uint64_t bits = 0;
    for (const std::size_t before : {std::size_t{2}, std::size_t{1}}) {
      const std::size_t at = watched > before ? watched - before : 0;
      if (at >= from && at < from + 64) bits |= std::uint64_t{1} << (at - from);
    }
    return bits;
  }

  WholeLine LineEndingAt(const char* begin, const char* window, const PairWindow& masks, int at) const {
    const char* const end = window + at;
    const int size = EndSize(masks, at);
    return {begin, end, end + size, size == 2, ((masks.lone_cr >> at) & 1) != 0};
  }

  // The pair in progress now begins after the line end at bit `at`.
  void BeginPairAfter(const char* window, const PairWindow& masks, int at) {
    pair_ = window + at + EndSize(masks, at);
    after_lone_cr_ = ((masks.lone_cr >> at) & 1) != 0;
  }

  // Passes over the lines that end at `stops`, whose pairs hold no notable byte.
  void PassOver(const char* window, const PairWindow& masks, std::uint64_t stops) {
    if (stops == 0) return;
    const int last = 63 - std::countl_zero(stops);
    const int ends = CountBits(stops) + (in_value_ ? 1 : 0);
    const bool ends_in_value = ends % 2 != 0;
    if constexpr (Visitor::kRewritesLineEnds) {
      // Only the lines of whole pairs: the walk may yet stop before the pair in progress.
      const std::uint64_t whole = ends_in_value ? stops & ~(std::uint64_t{1} << last) : stops;
      if (whole != 0) {
        if (in_value_ && !code_.cr_lf) visitor_.PassLineEnd(code_.end, code_.next);
        for (std::uint64_t other = whole & ~masks.cr_lf; other != 0; other &= other - 1) {
          const char* const end = window + std::countr_zero(other);
          visitor_.PassLineEnd(end, end + 1);
        }
      }
    }
    pairs_ += static_cast<std::uint64_t>(ends / 2);
    in_value_ = ends_in_value;
    if (!in_value_) {
      BeginPairAfter(window, masks, last);
    } else {
      // The last line is a code line, whose pair began after the line end before it; with
      // none here, it is the line in progress, where the pair already begins.
      const std::uint64_t before_last = stops & ~(std::uint64_t{1} << last);
      if (before_last != 0) BeginPairAfter(window, masks, 63 - std::countl_zero(before_last));
      code_ = LineEndingAt(pair_, window, masks, last);
    }
    line_ = window + last + EndSize(masks, last);
  }

  // Ends the line in progress at bit `at`, visiting the pair it ends if that is notable.
  bool EndLine(const char* window, const PairWindow& masks, int at) {
    const WholeLine line = LineEndingAt(line_, window, masks, at);
    if (!in_value_) {
      code_ = line;
      in_value_ = true;
    } else {
      if (notable_) {
        if (!visitor_.Visit(code_, line, pairs_)) return false;
        watch_ = visitor_.Watch();
      }
      ++pairs_;
      notable_ = false;
      in_value_ = false;
      BeginPairAfter(window, masks, at);
    }
    line_ = line.next;
    return true;
  }

  const char* const first_;  // where the walk began
  const char* pair_;         // the first line of the pair in progress
  const char* line_;         // the line in progress
  WholeLine code_{};       // the pair's code line, once that is behind
  bool in_value_ = false;  // the pair's value line is the line in progress
  bool notable_ = false;   // the pair in progress holds a notable byte
  bool after_lone_cr_ = false;
  std::uint64_t pairs_ = 0;
  const char* watch_;
  Visitor& visitor_;
};

// Walks the pairs of group code line and value line in [begin, end) from the start of a
// pair, in a file with `line_ends` (decided), as PairWalk does. The walk stops before a pair
// that the visitor refuses, before the pair in progress at a stray byte, and before the
// pair in progress at the last 64-byte window that ends before `end`; the byte after that
// window, and 8 bytes from each line, must be readable.
template <typename Visitor>
PairWalkEnd WalkPairs(const char* begin, const char* end, LineEnds line_ends, Visitor& visitor) {
  constexpr std::size_t kBatch = 16;
  PairWalk<Visitor> walk(begin, visitor);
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
