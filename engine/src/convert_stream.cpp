#include <algorithm>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>
#include <vector>

#include "carried_votes.h"
#include "first_block.h"
#include "kalvoro/stream.h"
#include "pass.h"
#include "pass_blocks.h"
#include "pipeline.h"

namespace kalvoro {
namespace {

class DiscardSink : public ByteSink {
 public:
  void Write(const char*, std::size_t) override {}
  void Restart() override {}
};

// The buffers of the passes that have ended, kept for the next passes of the same shape. A
// batch of small drawings would otherwise give its buffers back to the system after each
// drawing and take a page fault for every 4 KiB of them in the next, which in a batch with
// backups cost more than converting the drawings. A pass takes a set that no other pass
// holds, so the shelf keeps no more sets than passes ever ran at once; it is not kept per
// thread, since a thread's own storage is destroyed unreliably when threads end on some
// systems.
class BufferShelf {
 public:
  std::unique_ptr<PipelineBuffers> Take(std::size_t block_size, unsigned workers) {
    {
      const std::lock_guard lock(mutex_);
      const auto fits = std::find_if(kept_.begin(), kept_.end(), [&](const std::unique_ptr<PipelineBuffers>& set) {
        return set->block_size() == block_size && set->workers() == workers;
      });
      if (fits != kept_.end()) {
        std::unique_ptr<PipelineBuffers> taken = std::move(*fits);
        kept_.erase(fits);
        return taken;
      }
    }
    return std::make_unique<PipelineBuffers>(block_size, workers);
  }

  void Give(std::unique_ptr<PipelineBuffers> buffers) {
    const std::lock_guard lock(mutex_);
    kept_.push_back(std::move(buffers));
  }

 private:
  std::mutex mutex_;
  std::vector<std::unique_ptr<PipelineBuffers>> kept_;
};

BufferShelf& Shelf() {
  static BufferShelf shelf;
  return shelf;
}

// A set of buffers from the shelf, given back when the pass ends, however it ends.
class ShelvedBuffers {
 public:
  ShelvedBuffers(std::size_t block_size, unsigned workers) : buffers_(Shelf().Take(block_size, workers)) {}
  ShelvedBuffers(const ShelvedBuffers&) = delete;
  ShelvedBuffers& operator=(const ShelvedBuffers&) = delete;
  ~ShelvedBuffers() { Shelf().Give(std::move(buffers_)); }

  PipelineBuffers& get() { return *buffers_; }

 private:
  std::unique_ptr<PipelineBuffers> buffers_;
};

// The buffers of both readings of an input of `input_size` bytes: blocks of `buffer_size`
// bytes, and a worker for each thread past the reader and the writer.
ShelvedBuffers BuffersFor(std::uint64_t input_size, std::size_t buffer_size, unsigned threads) {
  const std::size_t block_size = std::max<std::size_t>(buffer_size, 1);
  // A small input is not worth the threads: it would make one or two blocks.
  const bool small = input_size != 0 && input_size / 2 < block_size;
  return ShelvedBuffers(block_size, small ? 0 : ConvertersFor(threads));
}

// What a reading that only judges the drawing finds in `size` bytes of `source`.
PassTotals Watched(ByteSource& source, std::uint64_t size, const ConversionOptions& options,
                   PipelineBuffers& buffers, bool on_calling_thread = false) {
  DiscardSink nowhere;
  return ConvertInBlocks(source, size, nowhere, options, DrawingPlan::Watch(), nullptr, {}, buffers, on_calling_thread);
}

// The plan that the first block of a drawing of `input_size` bytes suggests, read through
// `first_block`, where the drawing has more blocks and the first shows texts in the page
// converted from; nothing where the drawing is to be judged before it is converted.
std::optional<DrawingPlan> PlanOfFirstBlock(FirstBlockSource& first_block, std::uint64_t input_size,
                                            const ConversionOptions& options, PipelineBuffers& buffers) {
  if (!options.code_page || input_size <= buffers.block_size()) return std::nullopt;
  // One block is no work for threads: starting them cost more than judging it.
  const PassTotals watched = Watched(first_block, buffers.block_size(), options, buffers, true);
  ConversionReport verdict;
  const DrawingPlan plan = watched.check().Judge(options, verdict);
  if (verdict.verdict != Verdict::kConverted || !watched.check().ShowsTextsIn(SourcePage(options.code_page_direction))) {
    return std::nullopt;
  }
  return plan;
}

}  // namespace

// A text that shows no code page follows the drawing, and the header's new value depends on
// every text, so a drawing is judged by all of it before it is converted. Reading it twice,
// once to judge it and once to convert it, cost nearly a fifth of a pass's instructions, so
// where the drawing's first block shows texts in the code page it is converted from, the pass
// converts it at once by the plan that block suggests, and judges it on the way: the plan of
// the whole drawing is then nearly always the same. Where it is not, the output is dropped and
// the drawing converted again by the right plan, without reporting again the progress already
// reported; where the drawing is not to be converted after all, the output is dropped. Any
// other drawing is read to be judged first, from the first block's bytes on, and then
// converted with the votes that reading found. A run that leaves the texts alone is judged by
// its switches alone. The reading that converts is always the one after the input's first
// rewind, or after the output's restart and the rewind that follows it.
void ConvertStream(ByteSource& input, std::uint64_t input_size, ByteSink& output,
                   const ConversionOptions& options, const ProgressCallback& progress,
                   ConversionReport* report, std::size_t buffer_size, unsigned threads) {
  ShelvedBuffers shelved = BuffersFor(input_size, buffer_size, threads);
  PipelineBuffers& buffers = shelved.get();
  ConversionReport verdict;
  ConversionReport changes;
  FirstBlockSource first_block(input, buffers.block_size());
  if (const std::optional<DrawingPlan> suggested = PlanOfFirstBlock(first_block, input_size, options, buffers)) {
    const CarriedVotes none;  // each text is voted as the reading meets it
    input.Rewind();
    PassTotals converted = ConvertInBlocks(input, input_size, output, options, *suggested, &none, progress, buffers);
    const DrawingPlan plan = converted.check().Judge(options, verdict);
    if (verdict.verdict != Verdict::kConverted) {
      output.Restart();
    } else {
      if (plan != *suggested) {
        output.Restart();
        input.Rewind();
        converted = ConvertInBlocks(input, input_size, output, options, plan, &none, {}, buffers);
      }
      changes = converted.Finish();
    }
  } else {
    ResumedSource resumed(first_block.kept(), input);
    const PassTotals watched = options.code_page ? Watched(resumed, input_size, options, buffers) : PassTotals{};
    const DrawingPlan plan = watched.check().Judge(options, verdict);
    if (verdict.verdict == Verdict::kConverted) {
      input.Rewind();
      changes = ConvertInBlocks(input, input_size, output, options, plan, &watched.votes(), progress, buffers).Finish();
    }
  }
  changes.verdict = verdict.verdict;
  changes.reason = std::move(verdict.reason);
  changes.note = std::move(verdict.note);
  if (report != nullptr) *report = std::move(changes);
}

}  // namespace kalvoro
