#pragma once

#include <algorithm>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include "buffer_pool.h"
#include "copy_padding.h"
#include "input_feed.h"
#include "kalvoro/convert.h"
#include "kalvoro/stream.h"
#include "output_buffer.h"

namespace kalvoro {

// The workers of a pipeline that may use `threads` threads in all (0: one per processor
// core) besides its reader and the calling thread, which writes: two for two and three
// threads, one fewer than the threads for four, two fewer from five on, never more than ten;
// 0 when the work is better done on the calling thread alone, with one thread.
unsigned ConvertersFor(unsigned threads);

// Blocks read but not yet written, whatever the number of workers: the input and output
// buffers of a pipeline of blocks of 1 MiB then hold at most 19 MiB.
inline constexpr std::size_t kMaxBlocksInFlight = 8;

// The input and output buffers of block pipelines of blocks of `block_size` bytes with
// `workers` workers, made once and lent to one pipeline after the other. The readings of a
// drawing then fill memory that the first one has touched already, where buffers of their
// own would take a page fault for each 4 KiB of them, on the reader's path.
class PipelineBuffers {
 public:
  PipelineBuffers(std::size_t block_size, unsigned workers)
      : block_size_(std::max<std::size_t>(block_size, 1)),
        workers_(workers),
        max_blocks_(workers == 0 ? 1 : std::min(2 * std::size_t{workers} + 2, kMaxBlocksInFlight)),
        input_(block_size_ + kCopyPadding, max_blocks_ + 2),
        output_(output_capacity() + kCopyPadding, max_blocks_) {}

  std::size_t block_size() const { return block_size_; }
  unsigned workers() const { return workers_; }
  // Blocks read but not yet written.
  std::size_t max_blocks() const { return max_blocks_; }
  // A block's output is mostly about as long as its input; a little more room lets one
  // output buffer take it whole.
  std::size_t output_capacity() const { return block_size_ + block_size_ / 8; }

  // The pools, whole again: only for a pipeline that starts once any before it has ended.
  BufferPool& TakeInputPool() {
    input_.ReclaimAll();
    return input_;
  }
  BufferPool& TakeOutputPool() {
    output_.ReclaimAll();
    return output_;
  }

 private:
  const std::size_t block_size_;
  const unsigned workers_;
  const std::size_t max_blocks_;
  BufferPool input_;
  BufferPool output_;
};

// An ordered pipeline of blocks: a reader cuts the input into blocks, workers turn each block
// into output, and the writer writes that output and passes each block's progress and
// findings on strictly in input order. It knows nothing of what the blocks hold; `Work` does:
//
//   Work::Carry    what a block hands on to the next (where it leaves the input's structure);
//                  the first block starts from Carry{}
//   Work::Shape    what the reader knew of the input when it cut a block
//   Work::Found    what a worker found in a block besides its output
//   std::size_t Cut(const char* begin, const char* end)
//                  reader: the bytes of [begin, end) before the last place a block may end,
//                  0 when there is none (the block then goes on into the next read)
//   Shape shape() const                      reader: the shape of the block cut last
//   auto Outline(Shape, const char* begin, const char* end) const
//                  worker: a quick look at a whole block whose After(Carry) is the carry it
//                  hands on, so that the next block need not wait for its conversion
//   Work::Worker(const Work&, const ProgressCallback& record)
//   Carry Worker::Convert(Shape, std::uint64_t offset, InputFeed&, OutputBuffer&, Carry start, Found&)
//                  worker: converts a block whose input the feed hands over and whose first
//                  byte is at `offset`; reports progress through `record`
//   bool Deliver(Found&&)
//                  writer, in input order: false when the rest of the input is of no account
//
// Each buffer is handed from stage to stage, never copied: the reader's input buffers go to
// a worker, the worker's output buffers to the writer, and each returns to its bounded pool.
// A block without a place to end goes on into the next read and through the same worker. A
// failure anywhere stops every stage and is thrown from Run once all threads have ended.
//
// With no workers every stage runs on the calling thread, each when another cannot go on:
// the same code, on an inline executor.
template <typename Work>
class BlockPipeline {
 public:
  // The pipeline has `buffers` to itself until Run returns; `on_calling_thread` runs it without
  // the workers they are made for.
  BlockPipeline(Work& work, ByteSource& input, ByteSink& output, const ProgressCallback& progress,
                PipelineBuffers& buffers, bool on_calling_thread = false)
      : work_(work),
        input_(input),
        output_(output),
        progress_(progress),
        block_size_(buffers.block_size()),
        output_capacity_(buffers.output_capacity()),
        workers_(on_calling_thread ? 0 : buffers.workers()),
        inline_(workers_ == 0),
        max_blocks_(buffers.max_blocks()),
        pending_outputs_(inline_ ? 0 : kPendingOutputsPerBlock),
        input_pool_(buffers.TakeInputPool()),
        output_pool_(buffers.TakeOutputPool()) {}

  // Runs every stage until the input is written, or until Deliver says the rest is of no
  // account.
  void Run();

 private:
  using Carry = typename Work::Carry;
  using Shape = typename Work::Shape;
  using Found = typename Work::Found;

  // Output buffers of one block that may wait for the writer before its worker waits too.
  static constexpr std::size_t kPendingOutputsPerBlock = 2;
  // Input buffers of a block without a place to end that may wait for its one worker: the
  // reader running further ahead of it would only hold memory.
  static constexpr std::size_t kQueuedForOpenBlock = 2;
  // Output buffers left for the block to be written next, which the writer waits for.
  static constexpr std::size_t kKeptForFirstBlock = 1;

  // Unwinds a stage once another one has failed.
  struct Stopped {};

  struct Buffer {
    char* bytes = nullptr;
    std::size_t size = 0;
  };

  struct Block {
    std::uint64_t sequence = 0;
    std::uint64_t offset = 0;           // of its first byte in the input
    Shape shape{};
    std::deque<Buffer> input;           // input buffers its worker has yet to take
    bool input_complete = false;        // the reader has handed over its last input buffer
    bool input_goes_on = true;          // more input follows the block
    std::optional<Carry> start;         // known once the blocks before it are outlined
    std::deque<Buffer> output;          // output buffers for the writer, in order
    std::vector<int> progress;          // percentages its worker reported, not yet passed on
    bool output_complete = false;
    std::optional<Found> found;         // once its conversion is complete
  };

  class BlockFeed;
  class BlockDrain;

  // Stages; each step returns whether it did anything.
  bool ReadStep();
  void WorkOnBlocks();
  void WorkOn(Block& block, bool outline, typename Work::Worker& worker);
  bool WriteStep();
  void WriteInOrder();
  void RunOnThreads();
  void RunInline();

  // Runs a stage's body; its failure stops every stage.
  template <typename Body>
  void Guarded(Body body);
  void Fail(std::exception_ptr error);
  // Waits under `lock` until `ready`; inline, runs the stages that can go on instead.
  template <typename Ready>
  void Wait(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, const Ready& ready);
  // Under mutex_.
  void StopAll() {
    stop_ = true;
    changed_.notify_all();
    block_made_.notify_all();
  }
  bool Writable() const {
    if (blocks_.empty()) return false;
    const Block& first = *blocks_.front();
    return !first.output.empty() || !first.progress.empty() || first.output_complete;
  }

  // Shared state, under mutex_.
  // An empty input buffer; for more of the open block `open`, only once its worker has no
  // more than kQueuedForOpenBlock of its buffers still to take.
  Buffer TakeInput(const Block* open = nullptr);
  void GiveInput(Buffer buffer);
  Block* NewBlock(std::uint64_t offset, Buffer first, bool complete, bool goes_on);
  // Adds an input buffer to the open block, or makes a block of it when none is open.
  Block* AddToBlock(Block* open, std::uint64_t offset, Buffer buffer, bool complete, bool goes_on);
  Block* TakeBlock(bool& outline);
  Carry WaitForStart(Block& block);
  void Publish(const Block& block, Carry next_start);
  void FinishBlock(Block& block, Found found);

  Work& work_;
  ByteSource& input_;
  ByteSink& output_;
  const ProgressCallback& progress_;
  const std::size_t block_size_;
  const std::size_t output_capacity_;
  const unsigned workers_;
  const bool inline_;
  const std::size_t max_blocks_;       // read but not yet written
  const std::size_t pending_outputs_;  // output buffers of a block waiting for the writer

  // The reader's own state.
  Buffer reading_;                 // the input buffer being filled
  std::uint64_t reading_offset_ = 0;  // of its first byte
  Block* open_ = nullptr;          // the block whose line goes on into `reading_`
  bool in_read_step_ = false;

  // The writer's own state.
  int last_percent_ = -1;
  bool delivered_all_ = true;  // false once Deliver said the rest is of no account

  std::mutex mutex_;
  std::condition_variable changed_;
  // Idle workers wait on their own, so that the many changes they do not wait for leave
  // them asleep.
  std::condition_variable block_made_;
  bool stop_ = false;
  std::exception_ptr error_;
  BufferPool& input_pool_;
  BufferPool& output_pool_;
  std::deque<std::unique_ptr<Block>> blocks_;  // not yet written, in input order
  std::deque<Block*> untaken_;                 // not yet given to a worker
  bool reading_done_ = false;
  std::uint64_t next_sequence_ = 0;
  std::optional<Carry> next_start_ = Carry{};  // for the block not yet made
};

// Hands a worker its block's input buffers as the reader delivers them.
template <typename Work>
class BlockPipeline<Work>::BlockFeed : public InputFeed {
 public:
  BlockFeed(BlockPipeline& pipeline, Block& block) : pipeline_(pipeline), block_(block) {}
  BlockFeed(const BlockFeed&) = delete;
  BlockFeed& operator=(const BlockFeed&) = delete;
  ~BlockFeed() override {
    if (current_.bytes != nullptr) pipeline_.GiveInput(current_);
  }

  std::span<const char> Next() override {
    if (current_.bytes != nullptr) pipeline_.GiveInput(std::exchange(current_, Buffer{}));
    std::unique_lock lock(pipeline_.mutex_);
    pipeline_.Wait(pipeline_.changed_, lock, [&] { return !block_.input.empty() || block_.input_complete; });
    if (block_.input.empty()) {
      goes_on_ = block_.input_goes_on;
      return {};
    }
    current_ = block_.input.front();
    block_.input.pop_front();
    // The reader may wait for room in an open block's queue.
    pipeline_.changed_.notify_all();
    return {current_.bytes, current_.size};
  }

  bool InputGoesOn() const override { return goes_on_; }

  void Drain() {
    while (!Next().empty()) {
    }
  }

 private:
  BlockPipeline& pipeline_;
  Block& block_;
  Buffer current_;
  bool goes_on_ = false;
};

// Hands a worker's full output buffers to the writer, and gives it empty ones from the pool.
template <typename Work>
class BlockPipeline<Work>::BlockDrain : public OutputDrain {
 public:
  BlockDrain(BlockPipeline& pipeline, Block& block) : pipeline_(pipeline), block_(block) {}

  char* Take() override {
    std::unique_lock lock(pipeline_.mutex_);
    // A later block never takes the last buffers, so the block the writer waits for gets one.
    pipeline_.Wait(pipeline_.changed_, lock, [&] {
      const bool first = pipeline_.blocks_.front().get() == &block_;
      return pipeline_.output_pool_.CanTake(first ? 0 : kKeptForFirstBlock);
    });
    return pipeline_.output_pool_.Take();
  }

  void Hand(char* buffer, std::size_t size) override {
    std::unique_lock lock(pipeline_.mutex_);
    block_.output.push_back({buffer, size});
    pipeline_.changed_.notify_all();
    pipeline_.Wait(pipeline_.changed_, lock, [&] { return block_.output.size() <= pipeline_.pending_outputs_; });
  }

  void Return(char* buffer) noexcept override {
    const std::lock_guard lock(pipeline_.mutex_);
    pipeline_.output_pool_.Give(buffer);
    pipeline_.changed_.notify_all();
  }

 private:
  BlockPipeline& pipeline_;
  Block& block_;
};

template <typename Work>
template <typename Body>
void BlockPipeline<Work>::Guarded(Body body) {
  try {
    body();
  } catch (const Stopped&) {
  } catch (...) {
    Fail(std::current_exception());
  }
}

template <typename Work>
void BlockPipeline<Work>::Fail(std::exception_ptr error) {
  const std::lock_guard lock(mutex_);
  if (!error_) error_ = std::move(error);
  StopAll();
}

template <typename Work>
template <typename Ready>
void BlockPipeline<Work>::Wait(std::condition_variable& condition, std::unique_lock<std::mutex>& lock,
                               const Ready& ready) {
  while (!stop_ && !ready()) {
    if (!inline_) {
      condition.wait(lock);
      continue;
    }
    // On one thread the writer goes first, as it frees buffers; the reader then brings input.
    lock.unlock();
    const bool moved = WriteStep() || ReadStep();
    lock.lock();
    if (!moved) throw std::logic_error("the block pipeline stalled on one thread");
  }
  if (stop_) throw Stopped{};
}

template <typename Work>
void BlockPipeline<Work>::Run() {
  Guarded([this] {
    if (inline_) {
      RunInline();
    } else {
      RunOnThreads();
    }
  });
  // Once Deliver has said that the rest is of no account, what failed later in the input
  // does not count, as one thread would not have read that far.
  if (error_ && delivered_all_) std::rethrow_exception(error_);
}

template <typename Work>
void BlockPipeline<Work>::RunOnThreads() {
  std::vector<std::jthread> threads;
  // Once every stage has started, a failure to start another still stops them all.
  Guarded([&] {
    threads.emplace_back([this] {
      Guarded([this] {
        while (ReadStep()) {
        }
      });
    });
    // Each block in flight keeps at most one worker busy; more would only wait.
    const std::size_t helping = std::min<std::size_t>(workers_, max_blocks_);
    for (std::size_t i = 0; i < helping; ++i) threads.emplace_back([this] { Guarded([this] { WorkOnBlocks(); }); });
    WriteInOrder();
  });
  const std::lock_guard lock(mutex_);
  StopAll();
}

template <typename Work>
void BlockPipeline<Work>::RunInline() {
  WorkOnBlocks();
  while (WriteStep()) {
  }
}

template <typename Work>
typename BlockPipeline<Work>::Buffer BlockPipeline<Work>::TakeInput(const Block* open) {
  std::unique_lock lock(mutex_);
  // On one thread the worker itself asks for the input it lacks, so the reader is never ahead.
  const bool limited = open != nullptr && !inline_;
  Wait(changed_, lock,
       [&] { return input_pool_.CanTake(0) && (!limited || open->input.size() <= kQueuedForOpenBlock); });
  return {input_pool_.Take(), 0};
}

template <typename Work>
void BlockPipeline<Work>::GiveInput(Buffer buffer) {
  const std::lock_guard lock(mutex_);
  input_pool_.Give(buffer.bytes);
  changed_.notify_all();
}

// Makes a block with its first input buffer, so that a worker never takes a block whose
// input it cannot yet see whole.
template <typename Work>
typename BlockPipeline<Work>::Block* BlockPipeline<Work>::NewBlock(std::uint64_t offset, Buffer first,
                                                                   bool complete, bool goes_on) {
  const Shape shape = work_.shape();
  std::unique_lock lock(mutex_);
  Wait(changed_, lock, [&] { return blocks_.size() < max_blocks_; });
  auto block = std::make_unique<Block>();
  block->sequence = next_sequence_++;
  block->offset = offset;
  block->shape = shape;
  block->start = std::exchange(next_start_, std::nullopt);
  if (first.size > 0) {
    block->input.push_back(first);
  } else {
    input_pool_.Give(first.bytes);
  }
  block->input_complete = complete;
  block->input_goes_on = goes_on;
  untaken_.push_back(block.get());
  blocks_.push_back(std::move(block));
  changed_.notify_all();
  block_made_.notify_one();
  return blocks_.back().get();
}

template <typename Work>
typename BlockPipeline<Work>::Block* BlockPipeline<Work>::AddToBlock(Block* open, std::uint64_t offset,
                                                                     Buffer buffer, bool complete, bool goes_on) {
  if (open == nullptr) return NewBlock(offset, buffer, complete, goes_on);
  const std::lock_guard lock(mutex_);
  if (buffer.size > 0) {
    open->input.push_back(buffer);
  } else {
    input_pool_.Give(buffer.bytes);
  }
  open->input_complete = complete;
  open->input_goes_on = goes_on;
  changed_.notify_all();
  return open;
}

// Reads one input buffer and cuts it where Work allows; the bytes after the cut start the
// next buffer, and a buffer without a cut goes on in the same block.
template <typename Work>
bool BlockPipeline<Work>::ReadStep() {
  // Inline, a stage that waits for input may ask for it while the reader itself waits.
  if (reading_done_ || in_read_step_) return false;
  in_read_step_ = true;
  struct Leave {
    bool& flag;
    ~Leave() { flag = false; }
  } leave{in_read_step_};
  if (reading_.bytes == nullptr) reading_ = TakeInput();
  while (reading_.size < block_size_) {
    const std::size_t count = input_.Read(reading_.bytes + reading_.size, block_size_ - reading_.size);
    if (count == 0) {
      AddToBlock(open_, reading_offset_, std::exchange(reading_, Buffer{}), true, false);
      const std::lock_guard lock(mutex_);
      reading_done_ = true;
      changed_.notify_all();
      block_made_.notify_all();
      return true;
    }
    reading_.size += count;
  }
  const std::size_t cut = work_.Cut(reading_.bytes, reading_.bytes + reading_.size);
  Buffer next = TakeInput(cut == 0 ? open_ : nullptr);
  if (cut == 0) {
    // Without a place to cut, the whole buffer belongs to the open block.
    const std::uint64_t taken = reading_.size;
    open_ = AddToBlock(open_, reading_offset_, std::exchange(reading_, next), false, true);
    reading_offset_ += taken;
    return true;
  }
  next.size = reading_.size - cut;
  std::memcpy(next.bytes, reading_.bytes + cut, next.size);
  reading_.size = cut;
  AddToBlock(open_, reading_offset_, std::exchange(reading_, next), true, true);
  open_ = nullptr;
  reading_offset_ += cut;
  return true;
}

template <typename Work>
typename BlockPipeline<Work>::Block* BlockPipeline<Work>::TakeBlock(bool& outline) {
  std::unique_lock lock(mutex_);
  Wait(block_made_, lock, [&] { return !untaken_.empty() || reading_done_; });
  if (untaken_.empty()) return nullptr;
  Block* block = untaken_.front();
  untaken_.pop_front();
  // Inline the blocks come one after the other, and an outline would only cost time.
  outline = !inline_ && block->input_complete && block->input.size() == 1 && block->input_goes_on;
  return block;
}

template <typename Work>
typename BlockPipeline<Work>::Carry BlockPipeline<Work>::WaitForStart(Block& block) {
  std::unique_lock lock(mutex_);
  Wait(changed_, lock, [&] { return block.start.has_value(); });
  return *block.start;
}

template <typename Work>
void BlockPipeline<Work>::Publish(const Block& block, Carry next_start) {
  const std::lock_guard lock(mutex_);
  const std::uint64_t first = blocks_.front()->sequence;
  if (block.sequence + 1 - first < blocks_.size()) {
    blocks_[block.sequence + 1 - first]->start = next_start;
  } else {
    next_start_ = next_start;
  }
  changed_.notify_all();
}

template <typename Work>
void BlockPipeline<Work>::FinishBlock(Block& block, Found found) {
  const std::lock_guard lock(mutex_);
  block.found.emplace(std::move(found));
  block.output_complete = true;
  changed_.notify_all();
}

template <typename Work>
void BlockPipeline<Work>::WorkOnBlocks() {
  Block* current = nullptr;
  ProgressCallback record;
  if (progress_) {
    record = [this, &current](int percent) {
      const std::lock_guard lock(mutex_);
      current->progress.push_back(percent);
      changed_.notify_all();
    };
  }
  // One worker for all the blocks of this thread: they come in input order, and a
  // percentage it leaves out as unchanged is one the writer has passed on already.
  typename Work::Worker worker(work_, record);
  bool outline = false;
  while (Block* block = TakeBlock(outline)) {
    current = block;
    WorkOn(*block, outline, worker);
    if (!inline_) continue;
    while (WriteStep()) {
    }
    if (!delivered_all_) return;
  }
}

template <typename Work>
void BlockPipeline<Work>::WorkOn(Block& block, bool outline, typename Work::Worker& worker) {
  Carry start;
  if (outline) {
    // The next block need not wait for this one's conversion: the outline tells where it begins.
    const Buffer& whole = block.input.front();
    const auto look = work_.Outline(block.shape, whole.bytes, whole.bytes + whole.size);
    start = WaitForStart(block);
    Publish(block, look.After(start));
  } else {
    start = WaitForStart(block);
  }
  Found found{};
  {
    BlockFeed feed(*this, block);
    BlockDrain drain(*this, block);
    OutputBuffer out(drain, output_capacity_);
    const Carry end = worker.Convert(block.shape, block.offset, feed, out, start, found);
    // A block whose conversion ends early still takes all of its input, so that the reader
    // can go on to the next block.
    feed.Drain();
    if (!outline && feed.InputGoesOn()) Publish(block, end);
    out.Finish();
  }
  FinishBlock(block, std::move(found));
}

// Writes the output of the first block not yet written, passes its progress on and, once it
// is complete, its findings.
template <typename Work>
bool BlockPipeline<Work>::WriteStep() {
  std::deque<Buffer> buffers;
  std::vector<int> percents;
  std::unique_ptr<Block> done;
  {
    const std::lock_guard lock(mutex_);
    if (!delivered_all_ || !Writable()) return false;
    Block& first = *blocks_.front();
    buffers.swap(first.output);
    percents.swap(first.progress);
    if (first.output_complete) {
      done = std::move(blocks_.front());
      blocks_.pop_front();
    }
    changed_.notify_all();
  }
  for (const Buffer& buffer : buffers) output_.Write(buffer.bytes, buffer.size);
  {
    const std::lock_guard lock(mutex_);
    for (const Buffer& buffer : buffers) output_pool_.Give(buffer.bytes);
    changed_.notify_all();
  }
  for (const int percent : percents) {
    if (percent != last_percent_) progress_(percent);
    last_percent_ = percent;
  }
  if (done && !work_.Deliver(std::move(*done->found))) delivered_all_ = false;
  return true;
}

template <typename Work>
void BlockPipeline<Work>::WriteInOrder() {
  for (;;) {
    {
      std::unique_lock lock(mutex_);
      Wait(changed_, lock, [&] { return Writable() || (blocks_.empty() && reading_done_); });
      if (!Writable()) return;
    }
    WriteStep();
    if (!delivered_all_) return;
  }
}

}  // namespace kalvoro
