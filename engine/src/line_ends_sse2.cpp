// The line-end kernels for SSE2, which every x86-64 processor has.
#include <emmintrin.h>

#include <bit>

#include "copy_padding.h"
#include "line_end_windows.h"

namespace kalvoro {
namespace {

constexpr std::size_t kWidth = 16;
static_assert(kCopyPadding >= kWidth - 1, "the last load of the search reaches past the data");

__m128i Equals(__m128i bytes, char byte) { return _mm_cmpeq_epi8(bytes, _mm_set1_epi8(byte)); }

std::uint64_t Sse2Mask(const char* p, char byte) {
  std::uint64_t mask = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kWidth * i));
    const auto bits = static_cast<unsigned>(_mm_movemask_epi8(Equals(bytes, byte)));
    mask |= static_cast<std::uint64_t>(bits) << (kWidth * i);
  }
  return mask;
}

WindowMasks Sse2Window(const char* p) {
  return WindowMasks{Sse2Mask(p, '\r'), Sse2Mask(p, '\n'), Sse2Mask(p, static_cast<char>(kEndMark))};
}

// The notable and the changing bytes of a window, each marked in the top bit of its byte of
// a quarter before the quarters' marks are gathered into bits.
NotableMasks Sse2Notable(const char* p) {
  NotableMasks masks{0, 0};
  for (std::size_t i = 0; i < 4; ++i) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kWidth * i));
    const __m128i next = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + kWidth * i + 1));
    // A byte from 0x80 up has its top bit set already.
    const __m128i notable =
        _mm_or_si128(_mm_or_si128(bytes, Equals(bytes, '$')), _mm_and_si128(Equals(bytes, 'S'), Equals(next, 'E')));
    const __m128i changing = _mm_or_si128(Equals(bytes, '%'), _mm_and_si128(Equals(bytes, '6'), Equals(next, '2')));
    masks.notable |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(notable))) << (kWidth * i);
    masks.changing |= static_cast<std::uint64_t>(static_cast<unsigned>(_mm_movemask_epi8(changing))) << (kWidth * i);
  }
  return masks;
}

}  // namespace

LineEndCount CountLineEndsSse2(const char* begin, const char* end, LineEnds line_ends) {
  return CountByWindows(begin, end, line_ends, Sse2Window);
}

void MarkPairWindowsSse2(const char* begin, std::size_t windows, LineEnds line_ends, bool after_cr, PairWindow* out) {
  MarkPairsByWindows(begin, windows, line_ends, after_cr, out, Sse2Window, Sse2Notable);
}

// Sixteen bytes at a time without a branch per candidate byte.
const char* FindLineStopSse2(const char* begin, const char* end) {
  const __m128i cr = _mm_set1_epi8('\r');
  const __m128i lf = _mm_set1_epi8('\n');
  const __m128i mark = _mm_set1_epi8(static_cast<char>(kEndMark));
  for (const char* p = begin; p < end; p += kWidth) {
    const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    const __m128i stops = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(bytes, cr), _mm_cmpeq_epi8(bytes, lf)),
                                       _mm_cmpeq_epi8(bytes, mark));
    if (const auto bits = static_cast<unsigned>(_mm_movemask_epi8(stops)); bits != 0) {
      const char* const stop = p + std::countr_zero(bits);
      return stop < end ? stop : end;
    }
  }
  return end;
}

}  // namespace kalvoro
