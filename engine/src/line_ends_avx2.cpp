// The line-end kernels for AVX2, built with it enabled and called only where the processor has it.
#include <immintrin.h>

#include "line_end_windows.h"

namespace kalvoro {
namespace {

std::uint64_t Avx2Mask(__m256i low, __m256i high, char byte) {
  const __m256i wanted = _mm256_set1_epi8(byte);
  const auto low_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(low, wanted)));
  const auto high_bits = static_cast<std::uint32_t>(_mm256_movemask_epi8(_mm256_cmpeq_epi8(high, wanted)));
  return low_bits | (static_cast<std::uint64_t>(high_bits) << 32);
}

WindowMasks Avx2Window(const char* p) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  return WindowMasks{Avx2Mask(low, high, '\r'), Avx2Mask(low, high, '\n'),
                     Avx2Mask(low, high, static_cast<char>(kEndMark))};
}

NotableMasks Avx2Notable(const char* p) {
  const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
  const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
  const __m256i next_low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 1));
  const __m256i next_high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 33));
  const auto high_low = static_cast<std::uint32_t>(_mm256_movemask_epi8(low));
  const auto high_high = static_cast<std::uint32_t>(_mm256_movemask_epi8(high));
  const std::uint64_t high_bytes = high_low | (static_cast<std::uint64_t>(high_high) << 32);
  return NotableMasks{
      high_bytes | Avx2Mask(low, high, '$') | (Avx2Mask(low, high, 'S') & Avx2Mask(next_low, next_high, 'E')),
      Avx2Mask(low, high, '%') | (Avx2Mask(low, high, '6') & Avx2Mask(next_low, next_high, '2'))};
}

}  // namespace

LineEndCount CountLineEndsAvx2(const char* begin, const char* end, LineEnds line_ends) {
  return CountByWindows(begin, end, line_ends, Avx2Window);
}

void MarkPairWindowsAvx2(const char* begin, std::size_t windows, LineEnds line_ends, bool after_cr, PairWindow* out) {
  MarkPairsByWindows(begin, windows, line_ends, after_cr, out, Avx2Window, Avx2Notable);
}

}  // namespace kalvoro
