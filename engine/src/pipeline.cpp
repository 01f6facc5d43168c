#include "pipeline.h"

#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <exception>
#include <memory>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#if defined(__linux__)
#include <sched.h>
#endif

#include "copy_padding.h"
#include "input_reader.h"
#include "line_ends.h"
#include "output_buffer.h"
#include "pass.h"
#include "progress.h"

namespace kalvoro {
namespace {

// Output pieces of one job that may wait for the writer before its converter waits too.
constexpr std::size_t kPendingPiecesPerJob = 2;

// Blocks read but not yet written, whatever the number of cores: with the input blocks,
// the output pieces waiting for the writer and each converter's output buffer, a pass of
// blocks of the default size then stays well below 64 MiB.
constexpr std::size_t kMaxJobsInFlight = 12;
constexpr unsigned kMaxConverters = kMaxJobsInFlight - 2;

// Unwinds a stage once another one has failed.
struct Stopped {};

struct Chunk {
  std::unique_ptr<char[]> bytes;
  std::size_t size = 0;
};

// A run of whole lines of the input, and what became of it.
struct Job {
  std::uint64_t sequence = 0;
  std::uint64_t offset = 0;                // of its first byte in the input
  std::deque<Chunk> input;                 // chunks its converter has yet to take
  bool input_complete = false;             // the reader has handed over its last chunk
  bool input_goes_on = true;               // more input follows the job
  LineEnds line_ends = LineEnds::kUndecided;  // of the file, as far as the reader knew
  std::optional<PairPosition> start;       // known once the jobs before it are outlined
  std::deque<std::vector<char>> output;    // pieces for the writer, in order
  bool output_complete = false;
  std::vector<int> percents;               // each percentage its pairs reached, on change
  std::optional<RunReport> found;          // once its conversion is complete
};

class Pipeline {
 public:
  Pipeline(ByteSource& input, std::uint64_t input_size, ByteSink& output, const ConversionOptions& options,
           const DrawingPlan& plan, const ProgressCallback& progress, std::size_t block_size, unsigned converters)
      : input_(input),
        input_size_(input_size),
        output_(output),
        options_(options),
        plan_(plan),
        progress_(progress),
        block_size_(block_size),
        converters_(converters),
        max_jobs_(std::min(2 * std::size_t{converters} + 2, kMaxJobsInFlight)),
        max_chunks_(max_jobs_ + 2) {}

  void Run(PassTotals& totals);

 private:
  class JobFeed;
  class JobSink;

  // Stages.
  void Read();
  void ConvertJobs();
  void ConvertJob(Job& job, bool whole, JobSink& sink, OutputBuffer& out, ProgressReporter& reporter);
  void WriteInOrder(PassTotals& totals);

  // Runs a stage's body; its failure stops every stage.
  template <typename Body>
  void Guarded(Body body);
  void Fail(std::exception_ptr error);
  void Wait(std::unique_lock<std::mutex>& lock, const auto& ready) { WaitOn(changed_, lock, ready); }
  void WaitOn(std::condition_variable& condition, std::unique_lock<std::mutex>& lock, const auto& ready) {
    condition.wait(lock, [&] { return stop_ || ready(); });
    if (stop_) throw Stopped{};
  }
  // Under mutex_.
  void StopAll() {
    stop_ = true;
    changed_.notify_all();
    job_made_.notify_all();
  }

  // Shared state, under mutex_.
  Chunk AcquireChunk();
  void ReleaseChunk(Chunk chunk);
  Job* NewJob(std::uint64_t offset, Chunk first, bool complete, bool goes_on);
  void AddChunk(Job& job, Chunk chunk, bool complete, bool goes_on);
  // Adds a chunk to the open job, or makes a job of it when none is open.
  Job* AddToJob(Job* open, std::uint64_t offset, Chunk chunk, bool complete, bool goes_on);
  Job* TakeJob(bool& whole);
  PairPosition WaitForStart(Job& job);
  void Publish(const Job& job, PairPosition next_start);

  ByteSource& input_;
  std::uint64_t input_size_;
  ByteSink& output_;
  const ConversionOptions& options_;
  const DrawingPlan& plan_;
  const ProgressCallback& progress_;
  const std::size_t block_size_;
  const unsigned converters_;
  const std::size_t max_jobs_;    // jobs read but not yet written
  const std::size_t max_chunks_;  // input blocks in memory

  std::mutex mutex_;
  std::condition_variable changed_;
  // Idle converters wait on their own, so that the many changes they do not wait for leave
  // them asleep.
  std::condition_variable job_made_;
  bool stop_ = false;
  std::exception_ptr error_;
  std::deque<std::unique_ptr<Job>> jobs_;  // not yet written, in input order
  std::deque<Job*> untaken_;              // not yet given to a converter
  bool reading_done_ = false;
  std::uint64_t next_sequence_ = 0;
  std::optional<PairPosition> next_start_ = PairPosition{};  // for the job not yet made
  LineEnds line_ends_ = LineEnds::kUndecided;  // known to the reader from the first line end on
  std::vector<std::unique_ptr<char[]>> spare_chunks_;
  std::size_t chunks_made_ = 0;
  std::vector<std::vector<char>> spare_pieces_;
};

// Hands a converter its job's chunks as the reader delivers them.
class Pipeline::JobFeed : public InputFeed {
 public:
  JobFeed(Pipeline& pipeline, Job& job) : pipeline_(pipeline), job_(job) {}
  JobFeed(const JobFeed&) = delete;
  JobFeed& operator=(const JobFeed&) = delete;
  ~JobFeed() override {
    if (current_.bytes) pipeline_.ReleaseChunk(std::move(current_));
  }

  std::span<const char> Next() override {
    if (current_.bytes) pipeline_.ReleaseChunk(std::move(current_));
    current_ = {};
    std::unique_lock lock(pipeline_.mutex_);
    pipeline_.Wait(lock, [&] { return !job_.input.empty() || job_.input_complete; });
    if (job_.input.empty()) {
      goes_on_ = job_.input_goes_on;
      return {};
    }
    current_ = std::move(job_.input.front());
    job_.input.pop_front();
    return {current_.bytes.get(), current_.size};
  }

  bool InputGoesOn() const override { return goes_on_; }

  void Drain() {
    while (!Next().empty()) {
    }
  }

 private:
  Pipeline& pipeline_;
  Job& job_;
  Chunk current_;
  bool goes_on_ = false;
};

// Passes a converter's output on to the writer in pieces of its job.
class Pipeline::JobSink : public ByteSink {
 public:
  explicit JobSink(Pipeline& pipeline) : pipeline_(pipeline) {}

  void StartJob(Job& job) { job_ = &job; }

  void Write(const char* data, std::size_t size) override {
    std::unique_lock lock(pipeline_.mutex_);
    std::vector<char> piece;
    if (!pipeline_.spare_pieces_.empty()) {
      piece = std::move(pipeline_.spare_pieces_.back());
      pipeline_.spare_pieces_.pop_back();
    }
    lock.unlock();
    piece.assign(data, data + size);
    lock.lock();
    job_->output.push_back(std::move(piece));
    pipeline_.changed_.notify_all();
    pipeline_.Wait(lock, [&] { return job_->output.size() <= kPendingPiecesPerJob; });
  }

  void FinishJob(RunReport found) {
    const std::lock_guard lock(pipeline_.mutex_);
    job_->found.emplace(std::move(found));
    job_->output_complete = true;
    pipeline_.changed_.notify_all();
  }

 private:
  Pipeline& pipeline_;
  Job* job_ = nullptr;
};

template <typename Body>
void Pipeline::Guarded(Body body) {
  try {
    body();
  } catch (const Stopped&) {
  } catch (...) {
    Fail(std::current_exception());
  }
}

void Pipeline::Fail(std::exception_ptr error) {
  const std::lock_guard lock(mutex_);
  if (!error_) error_ = std::move(error);
  StopAll();
}

void Pipeline::Run(PassTotals& totals) {
  {
    std::vector<std::jthread> threads;
    // Once every stage has started, a failure to start another still stops them all.
    Guarded([&] {
      threads.emplace_back([this] { Guarded([this] { Read(); }); });
      for (unsigned i = 0; i < converters_; ++i) {
        threads.emplace_back([this] { Guarded([this] { ConvertJobs(); }); });
      }
      WriteInOrder(totals);
    });
    {
      const std::lock_guard lock(mutex_);
      StopAll();
    }
  }
  // Once a run's header has decided the verdict, what failed later in the input is of no
  // account, as the pass would not have read that far on one thread.
  if (error_ && !totals.judged()) std::rethrow_exception(error_);
}

Chunk Pipeline::AcquireChunk() {
  std::unique_lock lock(mutex_);
  Wait(lock, [&] { return !spare_chunks_.empty() || chunks_made_ < max_chunks_; });
  Chunk chunk;
  if (!spare_chunks_.empty()) {
    chunk.bytes = std::move(spare_chunks_.back());
    spare_chunks_.pop_back();
  } else {
    ++chunks_made_;
    lock.unlock();
    chunk.bytes = std::make_unique_for_overwrite<char[]>(block_size_ + kCopyPadding);
  }
  return chunk;
}

void Pipeline::ReleaseChunk(Chunk chunk) {
  const std::lock_guard lock(mutex_);
  spare_chunks_.push_back(std::move(chunk.bytes));
  changed_.notify_all();
}

// Makes a job with its first chunk, so that a converter never takes a job whose input it
// cannot yet see whole.
Job* Pipeline::NewJob(std::uint64_t offset, Chunk first, bool complete, bool goes_on) {
  std::unique_lock lock(mutex_);
  Wait(lock, [&] { return jobs_.size() < max_jobs_; });
  auto job = std::make_unique<Job>();
  job->sequence = next_sequence_++;
  job->offset = offset;
  job->start = std::exchange(next_start_, std::nullopt);
  job->line_ends = line_ends_;
  if (first.size > 0) job->input.push_back(std::move(first));
  job->input_complete = complete;
  job->input_goes_on = goes_on;
  untaken_.push_back(job.get());
  jobs_.push_back(std::move(job));
  changed_.notify_all();
  job_made_.notify_one();
  return jobs_.back().get();
}

Job* Pipeline::AddToJob(Job* open, std::uint64_t offset, Chunk chunk, bool complete, bool goes_on) {
  if (open == nullptr) return NewJob(offset, std::move(chunk), complete, goes_on);
  AddChunk(*open, std::move(chunk), complete, goes_on);
  return open;
}

void Pipeline::AddChunk(Job& job, Chunk chunk, bool complete, bool goes_on) {
  const std::lock_guard lock(mutex_);
  if (chunk.size > 0) job.input.push_back(std::move(chunk));
  job.input_complete = complete;
  job.input_goes_on = goes_on;
  changed_.notify_all();
}

// Cuts the input into jobs at line ends. The bytes after a block's last line end start the
// next block; a block without a line end to cut at goes on in the same job.
void Pipeline::Read() {
  Chunk current = AcquireChunk();
  std::uint64_t offset = 0;  // of current's first byte
  Job* open = nullptr;       // the job whose line goes on into `current`
  for (;;) {
    bool input_over = false;
    while (current.size < block_size_) {
      if (const std::size_t count = input_.Read(current.bytes.get() + current.size, block_size_ - current.size);
          count > 0) {
        current.size += count;
      } else {
        input_over = true;
        break;
      }
    }
    if (input_over) {
      AddToJob(open, offset, std::move(current), true, false);
      break;
    }
    const char* const data = current.bytes.get();
    const char* const end = data + current.size;
    // Most blocks end in short lines; one inside a long line is ruled out by the fast
    // forward search before the backward look for the last line end. No CR or LF comes
    // before the first stop, so the file's line ends, while undecided, are looked for from there.
    const char* const first_stop = FindLineStop(data, end);
    const bool has_stop = first_stop != end;
    if (has_stop && line_ends_ == LineEnds::kUndecided) {
      const LineEnds first = FirstLineEnd(first_stop, end);
      const std::lock_guard lock(mutex_);
      line_ends_ = first;
    }
    const std::size_t cut = has_stop ? LastLineCut(data, end, line_ends_) : 0;
    Chunk next = AcquireChunk();
    if (cut == 0) {
      // Without a line end to cut at, the whole block belongs to the open job.
      const std::uint64_t taken = current.size;
      open = AddToJob(open, offset, std::move(current), false, true);
      offset += taken;
    } else {
      next.size = current.size - cut;
      std::memcpy(next.bytes.get(), data + cut, next.size);
      current.size = cut;
      AddToJob(open, offset, std::move(current), true, true);
      open = nullptr;
      offset += cut;
    }
    current = std::move(next);
  }
  const std::lock_guard lock(mutex_);
  reading_done_ = true;
  changed_.notify_all();
  job_made_.notify_all();
}

Job* Pipeline::TakeJob(bool& whole) {
  std::unique_lock lock(mutex_);
  WaitOn(job_made_, lock, [&] { return !untaken_.empty() || reading_done_; });
  if (untaken_.empty()) return nullptr;
  Job* job = untaken_.front();
  untaken_.pop_front();
  whole = job->input_complete && job->input.size() == 1 && job->input_goes_on;
  return job;
}

PairPosition Pipeline::WaitForStart(Job& job) {
  std::unique_lock lock(mutex_);
  Wait(lock, [&] { return job.start.has_value(); });
  return *job.start;
}

void Pipeline::Publish(const Job& job, PairPosition next_start) {
  const std::lock_guard lock(mutex_);
  const std::uint64_t first = jobs_.front()->sequence;
  if (job.sequence + 1 - first < jobs_.size()) {
    jobs_[job.sequence + 1 - first]->start = next_start;
  } else {
    next_start_ = next_start;
  }
  changed_.notify_all();
}

void Pipeline::ConvertJobs() {
  JobSink sink(*this);
  OutputBuffer out(sink, block_size_);
  Job* current = nullptr;
  ProgressCallback record;
  if (progress_) record = [&current](int percent) { current->percents.push_back(percent); };
  // One reporter for all the jobs of this converter: they come in input order, and a
  // percentage it leaves out as unchanged is one the writer has passed on already.
  ProgressReporter reporter(input_size_, record);
  bool whole = false;
  while (Job* job = TakeJob(whole)) {
    current = job;
    sink.StartJob(*job);
    ConvertJob(*job, whole, sink, out, reporter);
  }
}

void Pipeline::ConvertJob(Job& job, bool whole, JobSink& sink, OutputBuffer& out, ProgressReporter& reporter) {
  PairPosition start;
  if (whole) {
    // The next job need not wait for this one's conversion: its line ends tell where it begins.
    const Chunk& chunk = job.input.front();
    const RunOutline outline(chunk.bytes.get(), chunk.bytes.get() + chunk.size, job.line_ends);
    start = WaitForStart(job);
    Publish(job, outline.After(start));
  } else {
    start = WaitForStart(job);
  }
  RunReport found;
  PairPosition end;
  {
    JobFeed feed(*this, job);
    InputReader in(feed, job.offset, job.line_ends);
    end = ConvertRun(in, out, reporter, options_, plan_, start, found);
    // A run that ends early, at an end mark or a judging header, still takes all of its
    // input, so that the reader can go on to the next job.
    feed.Drain();
    if (!whole && feed.InputGoesOn()) Publish(job, end);
  }
  out.Flush();
  sink.FinishJob(std::move(found));
}

void Pipeline::WriteInOrder(PassTotals& totals) {
  int last_percent = -1;
  std::deque<std::vector<char>> pieces;
  for (;;) {
    std::unique_lock lock(mutex_);
    Wait(lock, [&] {
      return jobs_.empty() ? reading_done_ : !jobs_.front()->output.empty() || jobs_.front()->output_complete;
    });
    if (jobs_.empty()) break;
    std::unique_ptr<Job> done;
    pieces.swap(jobs_.front()->output);
    if (jobs_.front()->output_complete) {
      done = std::move(jobs_.front());
      jobs_.pop_front();
    }
    changed_.notify_all();
    lock.unlock();

    for (const std::vector<char>& piece : pieces) output_.Write(piece.data(), piece.size());
    lock.lock();
    for (std::vector<char>& piece : pieces) spare_pieces_.push_back(std::move(piece));
    pieces.clear();
    lock.unlock();
    if (!done) continue;
    totals.Add(*done->found);
    for (const int percent : done->percents) {
      if (percent != last_percent) progress_(percent);
      last_percent = percent;
    }
    // The rest of the input does not count once the header has judged the drawing.
    if (totals.judged()) return;
  }
}

}  // namespace

unsigned ProcessorCores() {
#if defined(__linux__)
  // A process limited to some cores (taskset, a container) should not run a thread per core
  // of the whole machine.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned ConvertersFor(unsigned threads) {
  if (threads == kAllCores) threads = ProcessorCores();
  if (threads < 2) return 0;
  // On two cores one converter still gains: the reader and the writer mostly wait for
  // the system, so the converter has a core nearly to itself while the other does their work.
  return std::max(1u, std::min(threads - 2, kMaxConverters));
}

void ConvertInParallel(ByteSource& input, std::uint64_t input_size, ByteSink& output,
                       const ConversionOptions& options, const DrawingPlan& plan, const ProgressCallback& progress,
                       PassTotals& totals, std::size_t block_size, unsigned converters) {
  Pipeline pipeline(input, input_size, output, options, plan, progress, block_size, converters);
  pipeline.Run(totals);
}

}  // namespace kalvoro
