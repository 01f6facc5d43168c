#pragma once

#include <bit>
#include <cstdint>

namespace kalvoro {

// The number of bits set in `bits`. Where the target has no POPCNT instruction (baseline
// x86-64), std::popcount becomes a call into the compiler's support library for every
// 64-byte window; a few register operations count them in line instead.
inline int CountBits(std::uint64_t bits) {
#if defined(__x86_64__) && !defined(__POPCNT__)
  bits -= (bits >> 1) & 0x5555555555555555ULL;
  bits = (bits & 0x3333333333333333ULL) + ((bits >> 2) & 0x3333333333333333ULL);
  bits = (bits + (bits >> 4)) & 0x0F0F0F0F0F0F0F0FULL;
  return static_cast<int>((bits * 0x0101010101010101ULL) >> 56);
#else
  return std::popcount(bits);
#endif
}

}  // namespace kalvoro
