#pragma once

#include <cstddef>
#include <cstdint>

#include "line_end_style.h"

namespace kalvoro {

// What a sweep over a run of whole lines found: how many line ends come before the first
// end mark, and whether there is one.
struct LineEndCount {
  std::uint64_t line_ends = 0;
  bool reaches_end_mark = false;

  friend bool operator==(const LineEndCount&, const LineEndCount&) = default;
};

// Counts the line ends in [begin, end) up to the first Ctrl-Z as the pass reads them in a
// file with `line_ends`: CR LF, a lone CR, and a lone LF only where it ends lines; a CR LF
// split by `end` counts as one. The plain loop is the reference the vector versions are
// tested against.
LineEndCount CountLineEndsPlain(const char* begin, const char* end, LineEnds line_ends);
#if defined(__SSE2__)
LineEndCount CountLineEndsSse2(const char* begin, const char* end, LineEnds line_ends);
#endif
#if defined(KALVORO_HAVE_AVX2_UNIT)
LineEndCount CountLineEndsAvx2(const char* begin, const char* end, LineEnds line_ends);
#endif

// The count that the processor runs fastest.
LineEndCount CountLineEnds(const char* begin, const char* end, LineEnds line_ends);

// What a walk over pairs of lines needs of one window of 64 bytes: bit i stands for byte i.
struct PairWindow {
  // The bytes that end lines: each CR, and a lone LF where lone LFs end lines.
  std::uint64_t stops;
  // What the walk leaves to the line-by-line reading: an end mark, and a lone LF where it
  // is an ordinary character.
  std::uint64_t strays;
  // What may make a pair matter to the reading that judges a drawing: bytes from 0x80 up,
  // which only texts beyond ASCII hold; '$', which starts a header variable's name; and
  // "SE", which SECTION holds.
  std::uint64_t notable;
  // What may make a pair matter to the reading that converts a drawing besides: '%', which
  // starts a control code, and "62", the group code of a colour.
  std::uint64_t changing;
  std::uint64_t cr_lf;    // the CRs of CR LFs, whose line ends take two bytes
  std::uint64_t lone_cr;  // the other CRs, after which the next byte was looked at

  friend bool operator==(const PairWindow&, const PairWindow&) = default;
};

// Marks `windows` windows of 64 bytes from `begin` on, in a file with `line_ends` (decided),
// as PairWindow tells; `after_cr` when the byte before `begin` is a CR. The byte after the
// last window must be readable and is looked at.
// The plain loop is the reference the vector versions are tested against.
void MarkPairWindowsPlain(const char* begin, std::size_t windows, LineEnds line_ends, bool after_cr, PairWindow* out);
#if defined(__SSE2__)
void MarkPairWindowsSse2(const char* begin, std::size_t windows, LineEnds line_ends, bool after_cr, PairWindow* out);
#endif
#if defined(KALVORO_HAVE_AVX2_UNIT)
void MarkPairWindowsAvx2(const char* begin, std::size_t windows, LineEnds line_ends, bool after_cr, PairWindow* out);
#endif

// The marking that the processor runs fastest.
void MarkPairWindows(const char* begin, std::size_t windows, LineEnds line_ends, bool after_cr, PairWindow* out);

// Finds the first CR, LF or Ctrl-Z in [begin, end), or returns end; `end` stays readable
// kCopyPadding bytes past. Lines can be a gigabyte long or a few bytes short: the search
// for any processor looks at eight bytes at a time for control bytes and checks only those,
// the vector one at sixteen, reading up to 15 bytes past `end`.
const char* FindLineStopPortable(const char* begin, const char* end);
#if defined(__SSE2__)
const char* FindLineStopSse2(const char* begin, const char* end);
#endif

// The search that the processor runs fastest.
const char* FindLineStop(const char* begin, const char* end);

// Whether the processor runs the AVX2 unit, built for AVX2 and POPCNT.
bool ProcessorHasAvx2();

// Which line ends a file uses, from the first CR or LF in [begin, end); kUndecided when
// there is none.
LineEnds FirstLineEnd(const char* begin, const char* end);

// Where a block of input may be cut so that both parts hold whole lines and the pass sees
// each line end the same way: just after a line end whose last byte is an LF, or after a
// CR whose next byte is here and is not an LF. Returns the number of bytes before the last
// such cut, 0 when there is none.
std::size_t LastLineCut(const char* begin, const char* end, LineEnds line_ends);

// A line without its line end.
struct LineSpan {
  const char* begin;
  const char* end;
};

// The last line of [begin, end), which ends in a line end.
LineSpan LastLine(const char* begin, const char* end, LineEnds line_ends);

}  // namespace kalvoro
