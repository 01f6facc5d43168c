#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kalvoro/convert.h"

namespace kalvoro::reference {

// Straightforward versions of the conversion, written from its rules over whole strings,
// for the optimised engine to be compared with.

std::string ConvertText(const std::string& direction, const std::string& text,
                        CharTables tables = CharTables::kClassic);

// The colour value line rewritten: parsed, translated (a negative number keeps its sign),
// or left as it is when out of range.
std::string RewriteColor(const std::string& direction, const std::string& value);

struct PassResult {
  std::string output;          // what the pass writes; empty when the drawing is left unchanged
  std::vector<int> progress;   // every percentage reported, repeats included
  bool data_after_end_mark = false;
  ConversionReport report;
};

PassResult ConvertPass(const std::string& input, const ConversionOptions& options);

// The percentages as a progress callback receives them: each only when it changes.
std::vector<int> ReportedProgress(const PassResult& result);

}  // namespace kalvoro::reference
