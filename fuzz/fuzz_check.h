#pragma once

#include <cstdio>
#include <cstdlib>

#include "kalvoro/convert.h"

// Ends the run with the failed condition named, for libFuzzer to keep the input.
#define KALVORO_CHECK(condition)                               \
  do {                                                         \
    if (!(condition)) {                                        \
      std::fprintf(stderr, "check failed: %s\n", #condition); \
      std::abort();                                            \
    }                                                          \
  } while (false)

namespace kalvoro::fuzzing {

// The text and colour switches from the low four bits of an input's first byte.
inline ConversionOptions SwitchedOptions(unsigned switches) {
  ConversionOptions options;
  options.code_page = (switches & 1) != 0;
  options.code_page_direction = (switches & 2) != 0 ? "lw" : "wl";
  options.color = (switches & 4) != 0;
  options.color_direction = (switches & 8) != 0 ? "sa" : "as";
  return options;
}

}  // namespace kalvoro::fuzzing
