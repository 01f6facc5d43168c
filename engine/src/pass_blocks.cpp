#include "pass_blocks.h"

#include "input_reader.h"
#include "pipeline.h"

namespace kalvoro {

PairPosition PassBlocks::Worker::Convert(LineEnds line_ends, std::uint64_t offset, InputFeed& feed,
                                         OutputBuffer& out, PairPosition start, RunReport& found) {
  InputReader in(feed, offset, line_ends);
  return ConvertRun(in, out, reporter_, blocks_.options_, blocks_.plan_, start, found);
}

PassTotals ConvertInBlocks(ByteSource& input, std::uint64_t input_size, ByteSink& output,
                           const ConversionOptions& options, const DrawingPlan& plan, const ProgressCallback& progress,
                           std::size_t block_size, unsigned workers) {
  PassTotals totals;
  PassBlocks blocks(input_size, options, plan, totals);
  BlockPipeline<PassBlocks>(blocks, input, output, progress, block_size, workers).Run();
  return totals;
}

}  // namespace kalvoro
