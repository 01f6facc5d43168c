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

// The buffers of both readings of an input of `input_size` bytes: blocks of `buffer_size`
// bytes, and a worker for each thread past the reader and the writer.
PipelineBuffers BuffersFor(std::uint64_t input_size, std::size_t buffer_size, unsigned threads) {
  const std::size_t block_size = std::max<std::size_t>(buffer_size, 1);
  // A small input is not worth the threads: it would make one or two blocks.
  const bool small = input_size != 0 && input_size / 2 < block_size;
  return PipelineBuffers(block_size, small ? 0 : ConvertersFor(threads));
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
  PipelineBuffers buffers = BuffersFor(input_size, buffer_size, threads);
  DiscardSink nowhere;
  const PassTotals watched =
      options.code_page
          ? ConvertInBlocks(input, input_size, nowhere, options, DrawingPlan::Watch(), nullptr, {}, buffers)
          : PassTotals{};
  ConversionReport verdict;
  const DrawingPlan plan = watched.check().Judge(options, verdict);
  ConversionReport changes;
  if (verdict.verdict == Verdict::kConverted) {
    input.Rewind();
    changes = ConvertInBlocks(input, input_size, output, options, plan, &watched.votes(), progress, buffers).Finish();
  }
  changes.verdict = verdict.verdict;
  changes.reason = std::move(verdict.reason);
  changes.note = std::move(verdict.note);
  if (report != nullptr) *report = std::move(changes);
}

}  // namespace kalvoro
