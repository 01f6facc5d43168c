#pragma once

// The window loop of the line-end kernels, included by each unit that compiles it for one
// instruction set; everything here has internal linkage so that no unit borrows another
// unit's copy built for a processor it may not run on.

#include <bit>
#include <cstdint>

#include "bit_count.h"
#include "line_ends.h"

namespace kalvoro {
namespace {

// The masks of one window of 64 bytes: bit i stands for byte i.
struct WindowMasks {
  std::uint64_t cr;
  std::uint64_t lf;
  std::uint64_t mark;
};

// Adds the line ends of one window to `count` and carries a CR in its last byte over to the
// next window; returns false at an end mark, after counting the line ends before it. Every
// CR ends a line; an LF does when it ends a CR LF, which is counted with its CR, or when
// lone LFs end lines.
inline bool CountWindow(WindowMasks masks, bool lone_lf_ends_lines, bool& cr_before, LineEndCount& count) {
  std::uint64_t cr = masks.cr;
  std::uint64_t lf = masks.lf;
  if (masks.mark != 0) {
    const std::uint64_t before_mark = (std::uint64_t{1} << std::countr_zero(masks.mark)) - 1;
    cr &= before_mark;
    lf &= before_mark;
  }
  count.line_ends += static_cast<std::uint64_t>(CountBits(cr));
  if (lone_lf_ends_lines) {
    const std::uint64_t lone_lf = lf & ~((cr << 1) | (cr_before ? 1 : 0));
    count.line_ends += static_cast<std::uint64_t>(CountBits(lone_lf));
  }
  cr_before = (cr >> 63) != 0;
  if (masks.mark == 0) return true;
  count.reaches_end_mark = true;
  return false;
}

// Counts the bytes from `p` on one at a time.
inline LineEndCount CountRest(const char* p, const char* end, bool lone_lf_ends_lines, bool cr_before,
                              LineEndCount count) {
  for (; p != end; ++p) {
    if (*p == static_cast<char>(kEndMark)) {
      count.reaches_end_mark = true;
      break;
    }
    if (*p == '\r' || (*p == '\n' && !cr_before && lone_lf_ends_lines)) ++count.line_ends;
    cr_before = *p == '\r';
  }
  return count;
}

template <typename Masker>
LineEndCount CountByWindows(const char* begin, const char* end, LineEnds line_ends, Masker masks_at) {
  const bool lone_lf_ends_lines = LoneLfEndsLines(line_ends);
  LineEndCount count;
  bool cr_before = false;
  const char* p = begin;
  for (; end - p >= 64; p += 64) {
    if (!CountWindow(masks_at(p), lone_lf_ends_lines, cr_before, count)) return count;
  }
  return CountRest(p, end, lone_lf_ends_lines, cr_before, count);
}

// The masks of one window of 64 bytes that a walk over pairs of lines needs besides its
// line ends, as PairWindow tells: bit i stands for byte i. A pair of bytes is marked at its
// first, whose next byte is the window's 65th for the last.
struct NotableMasks {
  std::uint64_t notable;   // bytes from 0x80 up, '$', "SE"
  std::uint64_t changing;  // '%', "62"
};

// Marks the line ends, the bytes that the walk leaves to the line-by-line reading, and the
// bytes that make a pair worth a look, window by window. The byte after the last window
// must be readable: it tells a CR LF from a lone CR there.
template <typename Masker, typename NotableMasker>
void MarkPairsByWindows(const char* begin, std::size_t windows, LineEnds line_ends, bool after_cr, PairWindow* out,
                        Masker masks_at, NotableMasker notable_at) {
  const bool lone_lf_ends_lines = LoneLfEndsLines(line_ends);
  std::uint64_t cr_before = after_cr ? 1 : 0;
  for (std::size_t w = 0; w < windows; ++w) {
    const char* const window = begin + 64 * w;
    const WindowMasks masks = masks_at(window);
    const NotableMasks notable = notable_at(window);
    const std::uint64_t lf_next = window[64] == '\n' ? std::uint64_t{1} << 63 : 0;
    const std::uint64_t cr_lf = masks.cr & ((masks.lf >> 1) | lf_next);
    const std::uint64_t lone_lf = masks.lf & ~((masks.cr << 1) | cr_before);
    out[w].stops = masks.cr | (lone_lf_ends_lines ? lone_lf : 0);
    out[w].strays = masks.mark | (lone_lf_ends_lines ? 0 : lone_lf);
    out[w].cr_lf = cr_lf;
    out[w].lone_cr = masks.cr & ~cr_lf;
    cr_before = masks.cr >> 63;
    out[w].notable = notable.notable;
    out[w].changing = notable.changing;
  }
}

}  // namespace
}  // namespace kalvoro
