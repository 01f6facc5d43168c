// Runs the pass over any drawing cut into very small blocks on several threads, and checks
// that the output, the progress and the report are those of one thread and of the
// reference, so that every way a block boundary can fall is met.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kalvoro/convert.h"
#include "kalvoro/error.h"
#include "kalvoro/stream.h"
#include "memory_streams.h"
#include "reference/reference_model.h"

namespace {

using kalvoro::testing_support::StringSink;
using kalvoro::testing_support::StringSource;

struct Outcome {
  bool refused = false;
  std::string output;
  std::vector<int> progress;
  kalvoro::ConversionReport report;
};

Outcome Run(const std::string& drawing, const kalvoro::ConversionOptions& options, std::size_t block_size,
            unsigned threads) {
  StringSource source(drawing);
  StringSink sink;
  Outcome outcome;
  const kalvoro::ProgressCallback progress = [&](int percent) { outcome.progress.push_back(percent); };
  try {
    kalvoro::ConvertStream(source, drawing.size(), sink, options, progress, &outcome.report, block_size, threads);
  } catch (const kalvoro::EDataAfterEndOfFile&) {
    outcome.refused = true;
  }
  outcome.output = sink.data();
  return outcome;
}

#define KALVORO_CHECK(condition)                               \
  do {                                                         \
    if (!(condition)) {                                        \
      std::fprintf(stderr, "check failed: %s\n", #condition); \
      std::abort();                                            \
    }                                                          \
  } while (false)

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeader = 2;
  if (size < kHeader) return 0;
  const unsigned switches = data[0];
  kalvoro::ConversionOptions options;
  options.code_page = (switches & 1) != 0;
  options.code_page_direction = (switches & 2) != 0 ? "lw" : "wl";
  options.color = (switches & 4) != 0;
  options.color_direction = (switches & 8) != 0 ? "sa" : "as";
  const std::size_t block_size = 1 + data[1] % 32;
  const unsigned threads = 3 + (switches >> 4) % 4;
  const std::string drawing(reinterpret_cast<const char*>(data + kHeader), size - kHeader);

  const Outcome parallel = Run(drawing, options, block_size, threads);
  const Outcome single = Run(drawing, options, block_size, 1);
  const kalvoro::reference::PassResult expected = kalvoro::reference::ConvertPass(drawing, options);
  KALVORO_CHECK(parallel.refused == expected.data_after_end_mark);
  KALVORO_CHECK(single.refused == expected.data_after_end_mark);
  if (expected.data_after_end_mark) return 0;
  KALVORO_CHECK(parallel.output == expected.output);
  KALVORO_CHECK(parallel.output == single.output);
  KALVORO_CHECK(parallel.progress == kalvoro::reference::ReportedProgress(expected));
  KALVORO_CHECK(parallel.progress == single.progress);
  KALVORO_CHECK(parallel.report.texts_changed == single.report.texts_changed);
  KALVORO_CHECK(parallel.report.colors_changed == single.report.colors_changed);
  return 0;
}
