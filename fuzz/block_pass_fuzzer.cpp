// Runs the pass over any drawing cut into very small blocks on several threads, and checks
// that the output, the progress and the report are those of one thread and of the
// reference, so that every way a block boundary can fall is met.
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "fuzz_check.h"
#include "kalvoro/convert.h"
#include "kalvoro/error.h"
#include "kalvoro/stream.h"
#include "pass_outcome.h"
#include "reference/reference_model.h"

namespace {

// A pass in memory, or none when the drawing is refused for data after its end mark.
std::optional<kalvoro::testing_support::PassOutcome> Run(const std::string& drawing,
                                                         const kalvoro::ConversionOptions& options,
                                                         std::size_t block_size, unsigned threads) {
  try {
    return kalvoro::testing_support::RunPass(drawing, options, block_size, threads);
  } catch (const kalvoro::EDataAfterEndOfFile&) {
    return std::nullopt;
  }
}

bool SameCounts(const kalvoro::ConversionReport& a, const kalvoro::ConversionReport& b) {
  return a.texts_changed == b.texts_changed && a.colors_changed == b.colors_changed &&
         a.values_reformatted == b.values_reformatted && a.unmappable_characters == b.unmappable_characters &&
         a.unmappable_lines == b.unmappable_lines && a.control_codes_resolved == b.control_codes_resolved &&
         a.header_updated == b.header_updated && a.header_declared == b.header_declared;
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
  options.declare_code_page = (switches & 128) != 0;
  const std::size_t block_size = 1 + data[1] % 32;
  const unsigned threads = 3 + (data[1] >> 5) % 4;
  if ((data[1] & 128) != 0) options.char_tables = kalvoro::CharTables::kComplete;
  const std::string drawing(reinterpret_cast<const char*>(data + kHeader), size - kHeader);

  const auto parallel_run = Run(drawing, options, block_size, threads);
  const auto single_run = Run(drawing, options, block_size, 1);
  const kalvoro::reference::PassResult expected = kalvoro::reference::ConvertPass(drawing, options);
  KALVORO_CHECK(parallel_run.has_value() != expected.data_after_end_mark);
  KALVORO_CHECK(single_run.has_value() != expected.data_after_end_mark);
  if (expected.data_after_end_mark) return 0;
  const kalvoro::testing_support::PassOutcome& parallel = *parallel_run;
  const kalvoro::testing_support::PassOutcome& single = *single_run;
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
