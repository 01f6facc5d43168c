#include "line_ends.h"

#include <bit>
#include <cstring>

#include "line_end_windows.h"

namespace kalvoro {
namespace {

constexpr std::uint64_t kEveryByte = 0x0101010101010101ULL;
constexpr std::uint64_t kLowBits = 0x7F7F7F7F7F7F7F7FULL;
constexpr std::uint64_t kHighBits = 0x8080808080808080ULL;

// The high bit of each byte of `word` below the end mark, the largest of the three bytes
// that stop a line; text rarely holds such a control byte other than those three.
constexpr std::uint64_t LowControlBytes(std::uint64_t word) {
  // Adding 0x80 - 27 to the low seven bits of a byte sets its high bit exactly when the
  // byte is 27 or more, and never carries into the next byte.
  return ~(((word & kLowBits) + (0x80 - (kEndMark + 1)) * kEveryByte) | word) & kHighBits;
}

// The index, in memory order, of the first byte whose high bit is set in `bits`.
int FirstMarkedByte(std::uint64_t bits) {
  if constexpr (std::endian::native == std::endian::little) {
    return std::countr_zero(bits) / 8;
  } else {
    return std::countl_zero(bits) / 8;
  }
}

// `bits` without the mark of its first byte in memory order.
std::uint64_t WithoutFirstMarked(std::uint64_t bits) {
  if constexpr (std::endian::native == std::endian::little) {
    return bits & (bits - 1);
  } else {
    return bits & ~(std::uint64_t{1} << (63 - std::countl_zero(bits)));
  }
}

// The bits of the bytes of a 64-byte window for which `matches` holds.
template <typename Matches>
std::uint64_t PlainMask(const char* window, Matches matches) {
  std::uint64_t mask = 0;
  for (unsigned i = 0; i < 64; ++i) mask |= static_cast<std::uint64_t>(matches(window + i)) << i;
  return mask;
}

WindowMasks PlainWindow(const char* p) {
  return {PlainMask(p, [](const char* c) { return *c == '\r'; }), PlainMask(p, [](const char* c) { return *c == '\n'; }),
          PlainMask(p, [](const char* c) { return *c == static_cast<char>(kEndMark); })};
}

NotableMasks PlainNotable(const char* p) {
  return {PlainMask(p,
                    [](const char* c) {
                      return static_cast<unsigned char>(*c) >= 0x80 || *c == '$' || (c[0] == 'S' && c[1] == 'E');
                    }),
          PlainMask(p, [](const char* c) { return *c == '%' || (c[0] == '6' && c[1] == '2'); })};
}

// The kernels of one instruction set, chosen together once for the processor.
struct Kernels {
  const char* (*find)(const char*, const char*);
  LineEndCount (*count)(const char*, const char*, LineEnds);
  void (*mark_pairs)(const char*, std::size_t, LineEnds, bool, PairWindow*);
};

Kernels ChooseKernels() {
#if defined(KALVORO_HAVE_AVX2_UNIT)
  // The search stops at the first line end, mostly within a few bytes: SSE2 serves it as well.
  if (ProcessorHasAvx2()) return {FindLineStopSse2, CountLineEndsAvx2, MarkPairWindowsAvx2};
#endif
#if defined(__SSE2__)
  return {FindLineStopSse2, CountLineEndsSse2, MarkPairWindowsSse2};
#else
  return {FindLineStopPortable, CountLineEndsPlain, MarkPairWindowsPlain};
#endif
}

const Kernels& Chosen() {
  static const Kernels kernels = ChooseKernels();
  return kernels;
}

// Whether the LF just before `p` ends a line: alone only where lone LFs end lines.
bool LfEndsLine(const char* begin, const char* p, bool lone_lf_ends_lines) {
  return p[-1] == '\n' && (lone_lf_ends_lines || (p - 1 != begin && p[-2] == '\r'));
}

}  // namespace

LineEndCount CountLineEndsPlain(const char* begin, const char* end, LineEnds line_ends) {
  return CountRest(begin, end, LoneLfEndsLines(line_ends), false, {});
}

void MarkPairWindowsPlain(const char* begin, std::size_t windows, LineEnds line_ends, bool after_cr, PairWindow* out) {
  MarkPairsByWindows(begin, windows, line_ends, after_cr, out, PlainWindow, PlainNotable);
}

const char* FindLineStopPortable(const char* begin, const char* end) {
  const char* p = begin;
  for (; end - p >= 8; p += 8) {
    std::uint64_t word;
    std::memcpy(&word, p, sizeof word);
    for (std::uint64_t controls = LowControlBytes(word); controls != 0; controls = WithoutFirstMarked(controls)) {
      const char* candidate = p + FirstMarkedByte(controls);
      if (IsLineStop(*candidate)) return candidate;
    }
  }
  for (; p != end; ++p) {
    if (IsLineStop(*p)) return p;
  }
  return end;
}

bool ProcessorHasAvx2() {
#if defined(KALVORO_HAVE_AVX2_UNIT)
  return __builtin_cpu_supports("avx2") && __builtin_cpu_supports("popcnt");
#else
  return false;
#endif
}

LineEndCount CountLineEnds(const char* begin, const char* end, LineEnds line_ends) {
  return Chosen().count(begin, end, line_ends);
}

const char* FindLineStop(const char* begin, const char* end) { return Chosen().find(begin, end); }

void MarkPairWindows(const char* begin, std::size_t windows, LineEnds line_ends, bool after_cr, PairWindow* out) {
  Chosen().mark_pairs(begin, windows, line_ends, after_cr, out);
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
    // A CR at the very end may yet be followed by its LF.
    if (LfEndsLine(begin, p, lone_lf_ends_lines) || (p[-1] == '\r' && p != end && *p != '\n')) {
      return static_cast<std::size_t>(p - begin);
    }
  }
  return 0;
}

LineSpan LastLine(const char* begin, const char* end, LineEnds line_ends) {
  const bool lone_lf_ends_lines = LoneLfEndsLines(line_ends);
  const char* content_end = end - 1;
  if (end[-1] == '\n' && end - 1 != begin && end[-2] == '\r') --content_end;
  const char* line = content_end;
  while (line != begin && line[-1] != '\r' && !LfEndsLine(begin, line, lone_lf_ends_lines)) --line;
  return {line, content_end};
}

}  // namespace kalvoro
