#include <algorithm>
#include <memory>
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

// Lends a pass the buffers that the pass before it on the same thread used, when they have
// the same shape. A batch of small drawings would otherwise give its buffers back to the
// system after each drawing and take a page fault for every 4 KiB of them in the next,
// which costs more than converting the drawing. A pass started while another on its thread
// still holds them gets buffers of its own.
class LentBuffers {
 public:
  LentBuffers(std::size_t block_size, unsigned workers) {
    Kept& kept = ThisThread();
    if (kept.lent) {
      own_ = std::make_unique<PipelineBuffers>(block_size, workers);
      return;
    }
    if (!kept.buffers || kept.buffers->block_size() != block_size || kept.buffers->workers() != workers) {
      // The old ones go first, so that a thread never holds two sets.
      kept.buffers.reset();
      kept.buffers = std::make_unique<PipelineBuffers>(block_size, workers);
    }
    kept.lent = true;
  }
  LentBuffers(const LentBuffers&) = delete;
  LentBuffers& operator=(const LentBuffers&) = delete;
  ~LentBuffers() {
    if (!own_) ThisThread().lent = false;
  }

  PipelineBuffers& get() { return own_ ? *own_ : *ThisThread().buffers; }

 private:
  struct Kept {
    std::unique_ptr<PipelineBuffers> buffers;
    bool lent = false;
  };

  static Kept& ThisThread() {
    thread_local Kept kept;
    return kept;
  }

  std::unique_ptr<PipelineBuffers> own_;
};

// The buffers of both readings of an input of `input_size` bytes: blocks of `buffer_size`
// bytes, and a worker for each thread past the reader and the writer.
LentBuffers BuffersFor(std::uint64_t input_size, std::size_t buffer_size, unsigned threads) {
  const std::size_t block_size = std::max<std::size_t>(buffer_size, 1);
  // A small input is not worth the threads: it would make one or two blocks.
  const bool small = input_size != 0 && input_size / 2 < block_size;
  return LentBuffers(block_size, small ? 0 : ConvertersFor(threads));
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
  LentBuffers lent = BuffersFor(input_size, buffer_size, threads);
  PipelineBuffers& buffers = lent.get();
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
