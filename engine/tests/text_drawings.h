#pragma once

#include <cstddef>
#include <initializer_list>
#include <string>

#include "kalvoro/convert.h"
#include "kalvoro/stream.h"
#include "memory_streams.h"

namespace kalvoro::testing_support {

// "příčka" in Latin II and in CP1250.
inline const std::string kLatin2Word = "p\xFD\xA1\x9Fka";
inline const std::string kCp1250Word = "p\xF8\xED\xE8ka";

// `count` text pairs of `text`.
struct TextRun {
  std::size_t count;
  std::string text;
};

// A drawing of entities whose texts are `runs` in turn, each text pair followed by the colour
// pair 62/1, which a conversion of the colours makes longer ("11"). Latin II texts first and
// CP1250 ones after make a drawing whose first block suggests another plan than the whole.
inline std::string DrawingOfTexts(std::initializer_list<TextRun> runs) {
  std::string drawing = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  for (const TextRun& run : runs) {
    for (std::size_t i = 0; i < run.count; ++i) drawing += "  1\r\n" + run.text + "\r\n 62\r\n1\r\n";
  }
  return drawing + "  0\r\nEOF\r\n";
}

// The conversion of `drawing` by a pass that judges it whole before it converts it, as it
// does a drawing of one block.
inline std::string ConvertedJudgedWhole(const std::string& drawing, const ConversionOptions& options) {
  StringSource whole(drawing);
  StringSink converted;
  ConvertStream(whole, drawing.size(), converted, options, {}, nullptr, drawing.size());
  return converted.data();
}

}  // namespace kalvoro::testing_support
