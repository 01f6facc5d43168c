#include "line_ends.h"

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
#endif

using Counter = LineEndCount (*)(const char*, const char*);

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

LineEndCount CountLineEndsPlain(const char* begin, const char* end) { return CountRest(begin, end, false, {}); }

#if defined(__SSE2__)
LineEndCount CountLineEndsSse2(const char* begin, const char* end) {
  return CountByWindows(begin, end, [](const char* p) {
    return WindowMasks{Sse2Mask(p, '\r'), Sse2Mask(p, '\n'), Sse2Mask(p, kEndMarkByte)};
  });
}
#endif

bool ProcessorHasAvx2() {
#if defined(KALVORO_HAVE_AVX2_UNIT)
  return __builtin_cpu_supports("avx2");
#else
  return false;
#endif
}

LineEndCount CountLineEnds(const char* begin, const char* end) {
  static const Counter counter = ChooseCounter();
  return counter(begin, end);
}

std::size_t LastLineCut(const char* begin, const char* end) {
  for (const char* p = end; p != begin; --p) {
    const char last = p[-1];
    if (last == '\n' || (last == '\r' && p != end && *p != '\n')) return static_cast<std::size_t>(p - begin);
  }
  return 0;
}

const char* LastLineStart(const char* begin, const char* end) {
  const char* p = end;
  if (p != begin && p[-1] == '\n') --p;
  if (p != begin && p[-1] == '\r') --p;
  while (p != begin && p[-1] != '\r' && p[-1] != '\n') --p;
  return p;
}

}  // namespace kalvoro
