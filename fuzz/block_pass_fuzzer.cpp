// Runs the pass over any drawing cut into very small blocks on several threads, and checks
// that the output, the progress and the report are those of one thread and of the
// reference, so that every way a block boundary can fall is met.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_check.h"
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

bool SameCounts(const kalvoro::ConversionReport& a, const kalvoro::ConversionReport& b) {
  return a.texts_changed == b.texts_changed && a.colors_changed == b.colors_changed &&
         a.values_reformatted == b.values_reformatted && a.unmappable_characters == b.unmappable_characters &&
         a.unmappable_lines == b.unmappable_lines && a.control_codes_resolved == b.control_codes_resolved &&
         a.header_updated == b.header_updated;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  constexpr std::size_t kHeader = 2;
  if (size < kHeader) return 0;
  const unsigned switches = data[0];
  kalvoro::ConversionOptions options = kalvoro::fuzzing::SwitchedOptions(switches);
  options.all_text = (switches & 16) != 0;
  options.force = (switches & 32) != 0;
  options.keep_header = (switches & 64) != 0;
  const std::size_t block_size = 1 + data[1] % 32;
  const unsigned threads = 3 + (data[1] >> 5) % 4;
  const std::string drawing(reinterpret_cast<const char*>(data + kHeader), size - kHeader);

  const Outcome parallel = Run(drawing, options, block_size, threads);
  const Outcome single = Run(drawing, options, block_size, 1);
  const kalvoro::reference::PassResult expected = kalvoro::reference::ConvertPass(drawing, options);
  KALVORO_CHECK(parallel.refused == expected.data_after_end_mark);
  KALVORO_CHECK(single.refused == expected.data_after_end_mark);
  if (expected.data_after_end_mark) return 0;
  KALVORO_CHECK(parallel.output == single.output);
  KALVORO_CHECK(parallel.progress == single.progress);
  KALVORO_CHECK(parallel.report.verdict == expected.report.verdict);
  KALVORO_CHECK(parallel.report.reason == expected.report.reason);
  KALVORO_CHECK(SameCounts(parallel.report, single.report));
  if (expected.report.verdict != kalvoro::Verdict::kConverted) return 0;
  KALVORO_CHECK(parallel.output == expected.output);
  KALVORO_CHECK(parallel.progress == kalvoro::reference::ReportedProgress(expected));
  KALVORO_CHECK(SameCounts(parallel.report, expected.report));
  return 0;
}
