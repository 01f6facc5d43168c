#include <algorithm>
#include <utility>

#include "kalvoro/stream.h"
#include "pass.h"
#include "pass_blocks.h"
#include "pipeline.h"

namespace kalvoro {
namespace {

class DiscardSink : public ByteSink {
 public:
  void Write(const char*, std::size_t) override {}
};

// One reading of the whole input, converted as `plan` says, through the block pipeline.
PassTotals RunPass(ByteSource& input, std::uint64_t input_size, ByteSink& output, const ConversionOptions& options,
                   const DrawingPlan& plan, const CarriedVotes* judged, const ProgressCallback& progress,
                   std::size_t buffer_size, unsigned threads) {
  const std::size_t block_size = std::max<std::size_t>(buffer_size, 1);
  // A small input is not worth the threads: it would make one or two blocks.
  const bool small = input_size != 0 && input_size / 2 < block_size;
  const unsigned workers = small ? 0 : ConvertersFor(threads);
  return ConvertInBlocks(input, input_size, output, options, plan, judged, progress, block_size, workers);
}

}  // namespace

// A text that shows no code page follows the drawing, and the header's new value depends
// on every text, so the pass first reads the whole drawing to judge it, then converts it
// with the votes that the first reading found. A run that leaves the texts alone is judged
// by its switches alone, and skips the first reading; the input is rewound all the same, so
// that the reading which converts is always the one after the first rewind.
void ConvertStream(ByteSource& input, std::uint64_t input_size, ByteSink& output,
                   const ConversionOptions& options, const ProgressCallback& progress,
                   ConversionReport* report, std::size_t buffer_size, unsigned threads) {
  DiscardSink nowhere;
  const PassTotals watched =
      options.code_page
          ? RunPass(input, input_size, nowhere, options, DrawingPlan::Watch(), nullptr, {}, buffer_size, threads)
          : PassTotals{};
  ConversionReport verdict;
  const DrawingPlan plan = watched.check().Judge(options, verdict);
  ConversionReport changes;
  if (verdict.verdict == Verdict::kConverted) {
    input.Rewind();
    changes =
        RunPass(input, input_size, output, options, plan, &watched.votes(), progress, buffer_size, threads).Finish();
  }
  changes.verdict = verdict.verdict;
  changes.reason = std::move(verdict.reason);
  changes.note = std::move(verdict.note);
  if (report != nullptr) *report = std::move(changes);
}

}  // namespace kalvoro
