#pragma once

#include <cstddef>
#include <cstdint>

#include "block_boundary.h"
#include "input_feed.h"
#include "kalvoro/convert.h"
#include "kalvoro/stream.h"
#include "output_buffer.h"
#include "pass.h"
#include "progress.h"

namespace kalvoro {

// The pass as the work of a block pipeline: blocks of whole lines, each converted from the
// pair position the block before it left, their reports added up in input order.
class PassBlocks {
 public:
  using Carry = PairPosition;
  using Shape = LineEnds;
  using Found = RunReport;

  // `judged` holds the votes of the reading that judged the drawing, for the one that
  // converts it; without it the blocks record their votes.
  PassBlocks(std::uint64_t input_size, const ConversionOptions& options, const DrawingPlan& plan,
             const CarriedVotes* judged, PassTotals& totals)
      : input_size_(input_size), options_(options), plan_(plan), judged_(judged), totals_(totals) {}

  std::size_t Cut(const char* begin, const char* end) { return boundary_.Cut(begin, end); }
  LineEnds shape() const { return boundary_.line_ends(); }
  static BlockOutline Outline(LineEnds line_ends, const char* begin, const char* end) {
    return BlockOutline(begin, end, line_ends);
  }

  // Converts blocks one after the other, in input order, on one thread.
  class Worker {
   public:
    Worker(const PassBlocks& blocks, const ProgressCallback& record)
        : blocks_(blocks), reporter_(blocks.input_size_, record) {}

    PairPosition Convert(LineEnds line_ends, std::uint64_t offset, InputFeed& feed, OutputBuffer& out,
                         PairPosition start, RunReport& found);

   private:
    const PassBlocks& blocks_;
    ProgressReporter reporter_;
  };

  // Adds a block's report to the totals; false once the header has judged the drawing,
  // after which nothing counts.
  bool Deliver(RunReport&& found) {
    totals_.Add(found);
    return !totals_.judged();
  }

 private:
  const std::uint64_t input_size_;
  const ConversionOptions& options_;
  const DrawingPlan& plan_;
  const CarriedVotes* const judged_;
  PassTotals& totals_;
  BlockBoundary boundary_;
};

class PipelineBuffers;

// One reading of the whole input, converted as `plan` says, in the blocks of `buffers` by its
// workers besides a reader and the calling thread, which writes; with no workers, or
// `on_calling_thread`, all on the calling thread. The texts' votes are taken from `judged`,
// or recorded in the totals without it.
PassTotals ConvertInBlocks(ByteSource& input, std::uint64_t input_size, ByteSink& output,
                           const ConversionOptions& options, const DrawingPlan& plan, const CarriedVotes* judged,
                           const ProgressCallback& progress, PipelineBuffers& buffers, bool on_calling_thread = false);

}  // namespace kalvoro
