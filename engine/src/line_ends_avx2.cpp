// Built with AVX2 enabled; called only where the processor has it.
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

}  // namespace

LineEndCount CountLineEndsAvx2(const char* begin, const char* end, LineEnds line_ends) {
  return CountByWindows(begin, end, line_ends, [](const char* p) {
    const __m256i low = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p));
    const __m256i high = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(p + 32));
    return WindowMasks{Avx2Mask(low, high, '\r'), Avx2Mask(low, high, '\n'), Avx2Mask(low, high, kEndMarkByte)};
  });
}

void MarkLineStopsAvx2(const char* begin, std::size_t windows, std::uint64_t* stops) {
  const __m256i cr = _mm256_set1_epi8('\r');
  const __m256i lf = _mm256_set1_epi8('\n');
  const __m256i mark = _mm256_set1_epi8(kEndMarkByte);
  for (std::size_t w = 0; w < windows; ++w) {
    std::uint64_t mask = 0;
    for (int i = 0; i < 2; ++i) {
      const __m256i bytes = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(begin + 64 * w + 32 * i));
      const __m256i found = _mm256_or_si256(
          _mm256_or_si256(_mm256_cmpeq_epi8(bytes, cr), _mm256_cmpeq_epi8(bytes, lf)), _mm256_cmpeq_epi8(bytes, mark));
      mask |= static_cast<std::uint64_t>(static_cast<std::uint32_t>(_mm256_movemask_epi8(found))) << (32 * i);
    }
    stops[w] = mask;
  }
}

}  // namespace kalvoro
