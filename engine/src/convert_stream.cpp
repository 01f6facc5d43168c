#include <algorithm>
#include <utility>

#include "input_reader.h"
#include "kalvoro/stream.h"
#include "output_buffer.h"
#include "pass.h"
#include "pipeline.h"
#include "progress.h"

namespace kalvoro {

void ConvertStream(ByteSource& input, std::uint64_t input_size, ByteSink& output,
                   const ConversionOptions& options, const ProgressCallback& progress,
                   ConversionReport* report, std::size_t buffer_size, unsigned threads) {
  PassTotals totals(options);
  const std::size_t block_size = std::max<std::size_t>(buffer_size, 1);
  const unsigned converters = ConvertersFor(threads);
  // A small input is not worth the threads: it would make one or two blocks.
  const bool small = input_size != 0 && input_size / 2 < block_size;
  if (converters == 0 || small) {
    InputReader in(input, block_size);
    OutputBuffer out(output, block_size);
    ProgressReporter reporter(input_size, progress);
    RunReport found(options);
    ConvertRun(in, out, reporter, options, PairPosition{}, found);
    out.Flush();
    totals.Add(found);
  } else {
    ConvertInParallel(input, input_size, output, options, progress, totals, block_size, converters);
  }
  ConversionReport changes = totals.Finish();
  if (report != nullptr) *report = std::move(changes);
}

}  // namespace kalvoro
