// The line-end kernels for AVX2, built with it enabled and called only where the processor has it.
#include <immintrin.h>

#include "line_end_windows.h"

namespace kalvoro {
namespace {

__m256i Load(const char* p) { return _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p)); }

__m256i Equals(__m256i bytes, char byte) { return _mm256_cmpeq_epi8(bytes, _mm256_set1_epi8(byte)); }

// The top bits of the 64 bytes in `low` and `high`, as bits of a window.
std::uint64_t TopBits(__m256i low, __m256i high) {
  const auto low_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
  const auto high_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(high));
  return low_bits | (static_cast<std::uint64_t>(high_bits) << 32);
}

std::uint64_t Avx2Mask(__m256i low, __m256i high, char byte) { return TopBits(Equals(low, byte), Equals(high, byte)); }

WindowMasks Avx2Window(const char* p) {
  const __m256i low = Load(p);
  const __m256i high = Load(p + 32);
  return WindowMasks{Avx2Mask(low, high, '\r'), Avx2Mask(low, high, '\n'),
                     Avx2Mask(low, high, static_cast<char>(kEndMark))};
}

// The notable and the changing bytes of 32 bytes, each marked in its top bit: the marks are
// combined before they are gathered into bits, which costs one gathering per mask.
struct MarkedHalf {
  __m256i notable;
  __m256i changing;
};

MarkedHalf MarkHalf(const char* p) {
  const __m256i bytes = Load(p);
  const __m256i next = Load(p + 1);
  // A byte from 0x80 up has its top bit set already.
  const __m256i notable = _mm256_or_si256(_mm256_or_si256(bytes, Equals(bytes, '$')),
                                          _mm256_and_si256(Equals(bytes, 'S'), Equals(next, 'E')));
  const __m256i changing = _mm256_or_si256(Equals(bytes, '%'), _mm256_and_si256(Equals(bytes, '6'), Equals(next, '2')));
  return {notable, changing};
}

NotableMasks Avx2Notable(const char* p) {
  const MarkedHalf low = MarkHalf(p);
  const MarkedHalf high = MarkHalf(p + 32);
  return NotableMasks{TopBits(low.notable, high.notable), TopBits(low.changing, high.changing)};
}

}  // namespace

LineEndCount CountLineEndsAvx2(const char* begin, const char* end, LineEnds line_ends) {
  return CountByWindows(begin, end, line_ends, Avx2Window);
}

void MarkPairWindowsAvx2(const char* begin, std::size_t windows, LineEnds line_ends, bool after_cr, PairWindow* out) {
  MarkPairsByWindows(begin, windows, line_ends, after_cr, out, Avx2Window, Avx2Notable);
}

}  // namespace kalvoro
