#pragma once

#include <cstddef>
#include <cstdint>

namespace kalvoro {

// What a sweep over a run of whole lines found: how many line ends come before the first
// end mark, and whether there is one.
struct LineEndCount {
  std::uint64_t line_ends = 0;
  bool reaches_end_mark = false;

  friend bool operator==(const LineEndCount&, const LineEndCount&) = default;
};

// Counts the line ends (CR LF, a lone CR, a lone LF) in [begin, end) up to the first
// Ctrl-Z; a CR LF split by `end` counts as one. The plain loop below is the reference the
// vector versions are tested against.
LineEndCount CountLineEndsPlain(const char* begin, const char* end);
#if defined(__SSE2__)
LineEndCount CountLineEndsSse2(const char* begin, const char* end);
#endif
#if defined(KALVORO_HAVE_AVX2_UNIT)
LineEndCount CountLineEndsAvx2(const char* begin, const char* end);
#endif
bool ProcessorHasAvx2();

// The fastest of the counts above that the processor runs, chosen once.
LineEndCount CountLineEnds(const char* begin, const char* end);

// Where a block of input may be cut so that both parts hold whole lines and the pass sees
// each line end the same way: just after an LF, or after a CR whose next byte is here and
// is not an LF. Returns the number of bytes before the last such cut, 0 when there is none.
std::size_t LastLineCut(const char* begin, const char* end);

// The start of the last line of [begin, end), which ends in a line end.
const char* LastLineStart(const char* begin, const char* end);

}  // namespace kalvoro
