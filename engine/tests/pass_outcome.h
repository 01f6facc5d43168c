#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "kalvoro/convert.h"
#include "kalvoro/stream.h"
#include "memory_streams.h"

namespace kalvoro::testing_support {

// What a pass over a text in memory wrote, reported as progress and reported at the end.
struct PassOutcome {
  std::string output;
  std::vector<int> progress;
  ConversionReport report;
};

inline PassOutcome RunPass(const std::string& input, const ConversionOptions& options, std::size_t buffer_size,
                           unsigned threads) {
  StringSource source(input);
  StringSink sink;
  PassOutcome outcome;
  const ProgressCallback progress = [&](int percent) { outcome.progress.push_back(percent); };
  ConvertStream(source, input.size(), sink, options, progress, &outcome.report, buffer_size, threads);
  outcome.output = sink.data();
  return outcome;
}

}  // namespace kalvoro::testing_support
