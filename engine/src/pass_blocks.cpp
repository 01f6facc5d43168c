/*
 * Runs a pass over the drawing as block pipeline work: each worker converts its blocks through
 * ConvertRun, starting from the pair position handed on by the block before, and the reports are
 * added up in input order in one PassTotals.
 */
#include "pass_blocks.h"

#include <optional>

#include "input_reader.h"
#include "pipeline.h"

namespace kalvoro {

PairPosition PassBlocks::Worker::Convert(LineEnds line_ends, std::uint64_t offset, InputFeed& feed,
                                         OutputBuffer& out, PairPosition start, RunReport& found) {
  InputReader in(feed, offset, line_ends);
  found.offset = offset;
  // Recording and taking exclude each other: given judged votes, a block records none, even when
  // the lookup by its offset finds no run.
  VoteCarry votes{.record = blocks_.judged_ == nullptr};
  // A block that the judging reading did not cut at the same place votes for itself.
  if (blocks_.judged_ != nullptr) {
    if (const std::optional<std::size_t> first = blocks_.judged_->FirstOfRunAt(offset)) {
      votes = {.taken = blocks_.judged_, .first = *first};
    }
  }
  return ConvertRun(in, out, reporter_, blocks_.options_, blocks_.plan_, votes, start, found);
}

PassTotals ConvertInBlocks(ByteSource& input, std::uint64_t input_size, ByteSink& output,
                           const ConversionOptions& options, const DrawingPlan& plan, const CarriedVotes* judged,
                           const ProgressCallback& progress, PipelineBuffers& buffers, bool on_calling_thread) {
  PassTotals totals;
  // The blocks keep a reference to the totals, which Deliver fills while Run is under way.
  PassBlocks blocks(input_size, options, plan, judged, totals);
  BlockPipeline<PassBlocks>(blocks, input, output, progress, buffers, on_calling_thread).Run();
  return totals;
}

}  // namespace kalvoro
