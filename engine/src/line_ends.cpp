#include "line_ends.h"

#include <cstring>

#include "line_end_windows.h"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace kalvoro {
namespace {

#if defined(__SSE2__)
std::uint64_t Sse2Mask(const char* p, char byte) {
  const __m128i wanted = _mm_set1_epi8(byte);
  std::uint64_t mask = 0;
  for (int i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + 16 * i));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(_mm_cmpeq_epi8(bytes, wanted)));
    mask |= static_cast<std::uint64_t>(bits) << (16 * i);
  }
  return mask;
}

WindowMasks Sse2Window(const char* p) {
  return WindowMasks{Sse2Mask(p, '\r'), Sse2Mask(p, '\n'), Sse2Mask(p, kEndMarkByte)};
}
#endif

using Counter = LineEndCount (*)(const char*, const char*, LineEnds);
using Marker = void (*)(const char*, std::size_t, std::uint64_t*);

Marker ChooseMarker() {
#if defined(KALVORO_HAVE_AVX2_UNIT)
  if (ProcessorHasAvx2()) return MarkLineStopsAvx2;
#endif
#if defined(__SSE2__)
  return MarkLineStopsSse2;
#else
  return MarkLineStopsPlain;
#endif
}

Counter ChooseCounter() {
#if defined(KALVORO_HAVE_AVX2_UNIT)
  if (ProcessorHasAvx2()) return CountLineEndsAvx2;
#endif
#if defined(__SSE2__)
  return CountLineEndsSse2;
#else
  return CountLineEndsPlain;
#endif
}

}  // namespace

LineEndCount CountLineEndsPlain(const char* begin, const char* end, LineEnds line_ends) {
  return CountRest(begin, end, LoneLfEndsLines(line_ends), false, {});
}

#if defined(__SSE2__)
LineEndCount CountLineEndsSse2(const char* begin, const char* end, LineEnds line_ends) {
  return CountByWindows(begin, end, line_ends, Sse2Window);
}

void MarkLineStopsSse2(const char* begin, std::size_t windows, std::uint64_t* stops) {
  MarkByWindows(begin, windows, stops, Sse2Window);
}
#endif

void MarkLineStopsPlain(const char* begin, std::size_t windows, std::uint64_t* stops) {
  for (std::size_t w = 0; w < windows; ++w) {
    std::uint64_t mask = 0;
    for (unsigned i = 0; i < 64; ++i) {
      const char c = begin[64 * w + i];
      if (c == '\r' || c == '\n' || c == kEndMarkByte) mask |= std::uint64_t{1} << i;
    }
    stops[w] = mask;
  }
}

void MarkLineStops(const char* begin, std::size_t windows, std::uint64_t* stops) {
  static const Marker marker = ChooseMarker();
  marker(begin, windows, stops);
}

bool ProcessorHasAvx2() {
#if defined(KALVORO_HAVE_AVX2_UNIT)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

LineEndCount CountLineEnds(const char* begin, const char* end, LineEnds line_ends) {
  static const Counter counter = ChooseCounter();
  return counter(begin, end, line_ends);
}

// Two library searches, each many bytes at a time: a block of one long line is searched
// through until its first line end turns up.
LineEnds FirstLineEnd(const char* begin, const char* end) {
  const auto size = static_cast<std::size_t>(end - begin);
  const void* const cr = std::memchr(begin, '\r', size);
  const std::size_t before_cr = cr != nullptr ? static_cast<std::size_t>(static_cast<const char*>(cr) - begin) : size;
  if (std::memchr(begin, '\n', before_cr) != nullptr) return LineEnds::kCrAndLf;
  return cr != nullptr ? LineEnds::kCrOnly : LineEnds::kUndecided;
}

std::size_t LastLineCut(const char* begin, const char* end, LineEnds line_ends) {
  const bool lone_lf_ends_lines = LoneLfEndsLines(line_ends);
  for (const char* p = end; p != begin; --p) {
    const char last = p[-1];
    const bool after_lf = last == '\n' && (lone_lf_ends_lines || (p - 1 != begin && p[-2] == '\r'));
    if (after_lf || (last == '\r' && p != end && *p != '\n')) return static_cast<std::size_t>(p - begin);
  }
  return 0;
}

LineSpan LastLine(const char* begin, const char* end, LineEnds line_ends) {
  const bool lone_lf_ends_lines = LoneLfEndsLines(line_ends);
  // Whether a line end finishes just before `p`.
  const auto line_ends_before = [&](const char* p) {
    if (p[-1] == '\r') return true;
    return p[-1] == '\n' && (lone_lf_ends_lines || (p - 1 != begin && p[-2] == '\r'));
  };
  const char* content_end = end - 1;
  if (end[-1] == '\n' && end - 1 != begin && end[-2] == '\r') --content_end;
  const char* line = content_end;
  while (line != begin && !line_ends_before(line)) --line;
  return {line, content_end};
}

}  // namespace kalvoro
