/*
 * Checks that spreading a conversion over threads leaves its output, progress, report and errors
 * as they are without them. The BlockPipeline tests run a small work, MarkedBlocks, whose results
 * can be worked out by hand, and compare runs with workers against a run with none. The
 * ParallelPass tests send drawings through the real converter on one thread and on several, and
 * check both against a separate reference model. Buffers lent from run to run, the reader's lead
 * over a slow worker, and failures thrown by a source, a sink or the progress callback have tests
 * of their own.
 */
#include "pipeline.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdint>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "kalvoro/file_services.h"
#include "input_feed.h"
#include "kalvoro/stream.h"
#include "output_buffer.h"
#include "memory_streams.h"
#include "pass_outcome.h"
#include "pass.h"
#include "reference/reference_model.h"
#include "sample_drawing.h"

namespace kalvoro {
namespace {

using testing_support::PassOutcome;
using testing_support::RunPass;
using testing_support::StringSink;
using testing_support::CountedSource;
using testing_support::StringSource;

// Sizes 1 and 5 are shorter than a line such as "SECTION", so a single line outgrows the block;
// 1000 takes in many short lines at once.
constexpr std::size_t kBlockSizes[] = {1, 5, 64, 1000};
// One thread is left out because the ParallelPass comparison uses it as the run to measure
// against.
constexpr unsigned kThreadCounts[] = {2, 3, 8};

// The search resumes behind the inserted text, so a replacement that contains what it replaces
// still comes to an end: turning "\n" into "\r\n" in "a\nb" goes on from index 3 and does not meet
// the new "\n" again. An empty from would be found at every position, so callers must pass at
// least one character.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

// Uses EXPECT rather than ASSERT, so one run lists every field that differs. A field added to
// ConversionReport is compared only once it has a line here. Callers set a SCOPED_TRACE first,
// because a failure is reported at these lines and not at the caller's.
void ExpectSameReport(const ConversionReport& actual, const ConversionReport& expected) {
  EXPECT_EQ(actual.texts_changed, expected.texts_changed);
  EXPECT_EQ(actual.colors_changed, expected.colors_changed);
  EXPECT_EQ(actual.values_reformatted, expected.values_reformatted);
  EXPECT_EQ(actual.unmappable_characters, expected.unmappable_characters);
  EXPECT_EQ(actual.unmappable_lines, expected.unmappable_lines);
  EXPECT_EQ(actual.control_codes_resolved, expected.control_codes_resolved);
  EXPECT_EQ(actual.header_updated, expected.header_updated);
  EXPECT_EQ(actual.header_declared, expected.header_declared);
  EXPECT_EQ(actual.verdict, expected.verdict);
  EXPECT_EQ(actual.reason, expected.reason);
}

std::string Repeated(const std::string& text, std::size_t times) {
  std::string result;
  for (std::size_t i = 0; i < times; ++i) result += text;
  return result;
}

// DXF puts a group code on one line and its value on the next, so each variable takes four lines:
// 9, its name, the value's code and the value. The section is closed here, so a drawing can be
// appended directly.
std::string Header(const std::string& version, const std::string& code_page) {
  return "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$ACADVER\r\n1\r\n" + version + "\r\n9\r\n$DWGCODEPAGE\r\n3\r\n" +
         code_page + "\r\n0\r\nENDSEC\r\n";
}

ConversionOptions AllTextBackwards() {
  ConversionOptions options;
  options.code_page_direction = "wl";
  options.color_direction = "as";
  options.all_text = true;
  return options;
}

TEST(ConvertersFor, GivesAFewCoresAWorkerMoreThanTheyLeaveAndNeverMoreThanTen) {
  struct Case {
    unsigned threads;
    unsigned converters;
  };
  // One thread gets no converter and two get two, so the converters are not simply the threads
  // less the other stages. Four threads give 3, eight give 6, and from twelve to sixty-four the
  // count stays at 10.
  const Case cases[] = {{1, 0}, {2, 2}, {3, 2}, {4, 3}, {5, 3}, {6, 4}, {8, 6}, {12, 10}, {64, 10}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "threads " << c.threads);
    EXPECT_EQ(ConvertersFor(c.threads), c.converters);
  }
  // The core count depends on the machine, so only a lower bound can be checked: at least one
  // converter where there are two cores or more.
  EXPECT_GE(ConvertersFor(kAllCores), ProcessorCores() >= 2 ? 1u : 0u);
}

// A work that knows nothing of DXF: blocks end after a '#', each block's output is its
// input in capitals behind the count of '#' before it, which the blocks carry on to each
// other; a block holding a '!' is the last that counts.
class MarkedBlocks {
 public:
  using Carry = std::uint64_t;
  using Shape = std::uint64_t;  // the blocks cut before
  struct Found {
    std::uint64_t offset = 0;
    bool last = false;
  };

  // Returns how many bytes, from begin, make up whole blocks: "ab#c" gives 3, which leaves "c" for
  // the next block. A result of 0 says that no block can end in these bytes, and the count of cuts
  // then stays as it was.
  std::size_t Cut(const char* begin, const char* end) {
    const std::string_view bytes(begin, static_cast<std::size_t>(end - begin));
    const std::size_t mark = bytes.rfind('#');
    if (mark == std::string_view::npos) return 0;
    ++cuts_;
    return mark + 1;
  }
  Shape shape() const { return cuts_; }

  struct Look {
    std::uint64_t marks;
    Carry After(Carry start) const { return start + marks; }
  };
  // Counts the marks without converting anything, so the carry behind a block can be known before
  // the block is converted. After(start) has to equal what Convert returns for the same bytes;
  // both add one for each '#' to start.
  static Look Outline(Shape, const char* begin, const char* end) {
    return {static_cast<std::uint64_t>(std::count(begin, end, '#'))};
  }

  class Worker {
   public:
    // Keeps a reference to the callback, which must therefore outlive the worker.
    Worker(const MarkedBlocks&, const ProgressCallback& record) : record_(record) {}
    // The output depends on start, which is written in front of the text, so a wrong carry shows
    // up in the bytes as well as in the progress. With start 1, "cd#" becomes "<1>CD#" and 2 is
    // returned.
    Carry Convert(Shape, std::uint64_t offset, InputFeed& feed, OutputBuffer& out, Carry start, Found& found) {
      const std::string before = "<" + std::to_string(start) + ">";
      out.Append(before.data(), before.size());
      Carry marks = start;
      // A block may arrive in several pieces; an empty piece marks its end.
      for (std::span<const char> piece = feed.Next(); !piece.empty(); piece = feed.Next()) {
        for (const char c : piece) {
          // toupper is undefined for negative values other than EOF, so a char that may be signed
          // is made unsigned first.
          out.Put(static_cast<unsigned char>(std::toupper(static_cast<unsigned char>(c))));
          marks += c == '#' ? 1 : 0;
          // Once set, the flag stays set for the block, and the loop still converts the rest:
          // "e!#" comes out whole as "E!#".
          found.last = found.last || c == '!';
        }
        if (record_) record_(static_cast<int>(marks));
      }
      found.offset = offset;
      return marks;
    }

   private:
    const ProgressCallback& record_;
  };

  // Records the offset before answering, so the block that ends the work is listed too. Returning
  // false asks for nothing more to be delivered.
  bool Deliver(Found&& found) {
    offsets.push_back(found.offset);
    return !found.last;
  }

  std::vector<std::uint64_t> offsets;  // of each block delivered, in order

 private:
  std::uint64_t cuts_ = 0;
};

struct PipelineOutcome {
  std::string output;
  std::vector<int> progress;
  std::vector<std::uint64_t> offsets;
};

PipelineOutcome RunMarkedBlocks(const std::string& input, PipelineBuffers& buffers) {
  StringSource source(input);
  StringSink sink;
  PipelineOutcome outcome;
  // Appends without a lock, so it relies on the calls coming one at a time and on none coming
  // after Run returns.
  const ProgressCallback progress = [&](int percent) { outcome.progress.push_back(percent); };
  MarkedBlocks work;
  BlockPipeline<MarkedBlocks>(work, source, sink, progress, buffers).Run();
  outcome.output = sink.data();
  outcome.offsets = work.offsets;
  return outcome;
}

// Makes fresh buffers for a single run; the overload above takes the caller's, so that several
// runs can share them.
PipelineOutcome RunMarkedBlocks(const std::string& input, std::size_t block_size, unsigned workers) {
  PipelineBuffers buffers(block_size, workers);
  return RunMarkedBlocks(input, buffers);
}

TEST(BlockPipeline, GivesTheOutputProgressAndFindingsOfTheInlineRunOnAnyNumberOfWorkers) {
  // The fixed seed gives the same inputs on every run, so a failing round can be repeated.
  std::mt19937 random(3);
  for (int round = 0; round < 40; ++round) {
    std::string input;
    // Lengths go from 0 to 2999, so empty input can occur, and about one character in four is a
    // mark.
    for (std::size_t n = random() % 3000; n > 0; --n) input += "ab#c"[random() % 4];
    if (round % 4 == 1) input += std::string(500, 'z');                   // one long last line
    if (round % 4 == 2) input.insert(input.size() / 2, "!");               // a block that ends the work
    for (const std::size_t block_size : {std::size_t{1}, std::size_t{3}, std::size_t{64}, std::size_t{1000}}) {
      // With 0 workers the work is done inline, and that run is the standard for the others.
      const PipelineOutcome inline_run = RunMarkedBlocks(input, block_size, 0);
      for (const unsigned workers : {1u, 3u, 8u}) {
        SCOPED_TRACE(testing::Message() << "round " << round << ", block " << block_size << ", workers " << workers);
        const PipelineOutcome run = RunMarkedBlocks(input, block_size, workers);
        ASSERT_EQ(run.output, inline_run.output);
        ASSERT_EQ(run.progress, inline_run.progress);
        ASSERT_EQ(run.offsets, inline_run.offsets);
      }
    }
  }
}

TEST(BlockPipeline, CarriesEachBlocksStateToTheNextAndStopsAfterTheLastThatCounts) {
  // Blocks of 4 bytes end at the '#' in each: "ab#", "cd#", "e!#", "fg#", "h".
  const std::string input = "ab#cd#e!#fg#h";
  for (const unsigned workers : {0u, 1u, 4u}) {
    SCOPED_TRACE(workers);
    const PipelineOutcome run = RunMarkedBlocks(input, 4, workers);
    // The block with '!' is written in full and "fg#" and "h" are dropped. Each delivered block
    // holds one mark, so the starts are 0, 1, 2 and the progress is 1, 2, 3.
    EXPECT_EQ(run.output, "<0>AB#<1>CD#<2>E!#");
    EXPECT_EQ(run.offsets, (std::vector<std::uint64_t>{0, 3, 6}));
    EXPECT_EQ(run.progress, (std::vector<int>{1, 2, 3}));
  }
}

TEST(BlockPipeline, LendsItsBuffersWholeToTheNextAfterOneThatStoppedEarly) {
  // The first run stops after its third block, with later blocks read and in flight.
  const std::string stopped = "ab#cd#e!#" + Repeated("fg#", 300);
  const std::string whole = Repeated("hi#", 300) + "j";
  for (const unsigned workers : {0u, 1u, 4u}) {
    SCOPED_TRACE(workers);
    // Run on buffers of its own, this shows what the shared ones must give after the early stop.
    const PipelineOutcome alone = RunMarkedBlocks(whole, 4, workers);
    PipelineBuffers buffers(4, workers);
    EXPECT_EQ(RunMarkedBlocks(stopped, buffers).output, "<0>AB#<1>CD#<2>E!#");
    // Every buffer is spare again: the blocks left in flight kept theirs.
    EXPECT_TRUE(buffers.TakeInputPool().CanTake(buffers.max_blocks() + 1));
    EXPECT_TRUE(buffers.TakeOutputPool().CanTake(buffers.max_blocks() - 1));
    // Runs more than once, because each full run must also hand back every buffer it took.
    for (int run = 0; run < 3; ++run) {
      const PipelineOutcome next = RunMarkedBlocks(whole, buffers);
      EXPECT_EQ(next.output, alone.output);
      EXPECT_EQ(next.offsets, alone.offsets);
    }
  }
}

// MarkedBlocks whose worker takes a millisecond over each piece of input and notes how far
// the reader has run ahead of it.
class SlowMarkedBlocks : public MarkedBlocks {
 public:
  explicit SlowMarkedBlocks(const CountedSource& source) : source_(source) {}

  // Hides the inherited Worker, while Cut, Outline and Deliver still come from MarkedBlocks.
  class Worker : public MarkedBlocks::Worker {
   public:
    Worker(const SlowMarkedBlocks& work, const ProgressCallback& record)
        : MarkedBlocks::Worker(work, record), work_(work) {}
    Carry Convert(Shape shape, std::uint64_t offset, InputFeed& feed, OutputBuffer& out, Carry start, Found& found) {
      // The base Convert pulls its input through this wrapper, so the delay and the measuring need
      // no change to the conversion.
      SlowFeed slow(feed, work_);
      return MarkedBlocks::Worker::Convert(shape, offset, slow, out, start, found);
    }

   private:
    class SlowFeed : public InputFeed {
     public:
      SlowFeed(InputFeed& feed, const SlowMarkedBlocks& work) : feed_(feed), work_(work) {}
      std::span<const char> Next() override {
        // The wait comes before the piece is taken, which gives the reader time to run as far
        // ahead as it is allowed.
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const std::span<const char> piece = feed_.Next();
        taken_ += piece.size();
        // taken_ starts at 0 with each Convert call, while bytes_read counts from the start of the
        // source. The difference is therefore the reader's lead only when the whole input is one
        // block.
        work_.most_ahead = std::max<std::size_t>(work_.most_ahead, work_.source_.bytes_read - taken_);
        return piece;
      }
      bool InputGoesOn() const override { return feed_.InputGoesOn(); }

     private:
      InputFeed& feed_;
      const SlowMarkedBlocks& work_;
      std::size_t taken_ = 0;
    };

    const SlowMarkedBlocks& work_;
  };

  // Mutable because the worker sees the work as const. It is written without a lock, so only one
  // Convert call may be running, and it is read after Run has returned.
  mutable std::size_t most_ahead = 0;  // bytes read but not yet taken by the worker

 private:
  const CountedSource& source_;
};

// A line longer than a block goes through one worker, whom the reader runs only a few buffers
// ahead of, rather than filling every buffer of the pool with the line.
TEST(BlockPipeline, ReadsALineLongerThanABlockOnlyALittleAheadOfItsWorker) {
  constexpr std::size_t kBlock = 1024;
  // Without a '#' Cut finds no place to end a block, so all 200 KiB go to a single Convert call.
  CountedSource source(std::string(200 * kBlock, 'x'));
  StringSink sink;
  SlowMarkedBlocks work(source);
  PipelineBuffers buffers(kBlock, 6);
  // The empty callback is a temporary that lives until the end of this statement, so Run has to be
  // called in the same one.
  BlockPipeline<SlowMarkedBlocks>(work, source, sink, {}, buffers).Run();
  EXPECT_EQ(sink.data(), "<0>" + std::string(200 * kBlock, 'X'));
  // Five buffers are 5120 bytes, against 204800 in the line, so a reader that ran on freely would
  // go far past this limit.
  EXPECT_LE(work.most_ahead, 5 * kBlock);
}

TEST(ParallelPass, GivesTheOutputProgressAndReportOfOneThread) {
  const std::string sample = testing_support::SampleDrawing(100);
  // Czech words at their CP1250 codes: a drawing that looks converted already.
  const std::string cp1250_texts = Repeated("0\r\nTEXT\r\n8\r\nV\x9Ekresy\r\n1\r\n\x8Aroub \x9Ailhal\r\n", 40);
  struct Case {
    std::string name;
    std::string input;
  };
  // The line end cases replace "\r\n" before the single characters, or each pair would turn into
  // two line ends. The late version case cuts the sample before its last 0x1A, since data behind
  // an end mark is refused. A hex escape takes in every hex digit after it, so a letter from a to
  // f behind one needs a split string.
  const Case cases[] = {
      {"mixed line ends", sample},
      {"CR LF only", Replaced(Replaced(Replaced(sample, "\r\n", "\n"), "\r", "\n"), "\n", "\r\n")},
      {"LF only", Replaced(Replaced(sample, "\r\n", "\n"), "\r", "\n")},
      {"lone CR only", Replaced(Replaced(sample, "\r\n", "\r"), "\n", "\r")},
      {"lone LFs inside the values of a CR LF file", Repeated("0\r\nTEXT\r\n1\r\nA\nB\x9F\r\n62\r\n1\n\r\n", 80)},
      {"one long line", std::string(5000, '%') + "\r\n1\r\n\x9F%%c"},
      {"end mark padding over many blocks", sample + std::string(1000, '\x1a')},
      {"a header naming Latin II", Header("AC1015", "dos852") + sample},
      {"a header naming CP1250", Header("AC1015", "ANSI_1250") + sample},
      {"a drawing of 2007", Header("AC1021", "ANSI_1250") + sample},
      {"a drawing of 2007 whose version comes late",
       sample.substr(0, sample.rfind('\x1a')) + Header("AC1024", "ANSI_1250") + sample},
      {"letters at their CP1250 codes", cp1250_texts},
      {"UTF-8 texts", Repeated("0\r\nTEXT\r\n1\r\n\xC5\xA0roub\r\n", 60)},
      {"a header without a code page",
       "0\r\nSECTION\r\n2\r\nHEADER\r\n9\r\n$ACADVER\r\n1\r\nAC1009\r\n0\r\nENDSEC\r\n" + sample},
      {"a header without a version or code page", "0\r\nSECTION\r\n2\r\nHEADER\r\n0\r\nENDSEC\r\n" + sample},
      {"sections without a header",
       Repeated("0\r\nSECTION\r\n2\r\nBLOCKS\r\n0\r\nENDSEC\r\n", 30) + "0\r\nSECTION\r\n2\r\nENTITIES\r\n" + sample},
      {"an LF drawing without a header",
       Replaced(Replaced("0\r\nSECTION\r\n2\r\nENTITIES\r\n" + sample, "\r\n", "\n"), "\r", "\n")},
  };
  ConversionOptions keep_header;
  keep_header.keep_header = true;
  keep_header.color = false;
  ConversionOptions declaring = AllTextBackwards();
  declaring.code_page_direction = "lw";
  declaring.declare_code_page = true;
  const ConversionOptions option_sets[] = {ConversionOptions{}, AllTextBackwards(), keep_header, declaring};
  for (const Case& c : cases) {
    for (const ConversionOptions& options : option_sets) {
      // The reference knows neither blocks nor threads, so one result serves all 48 parallel runs
      // of an input: 4 option sets, 4 block sizes and 3 thread counts, with the result made anew
      // for each option set.
      const reference::PassResult expected = reference::ConvertPass(c.input, options);
      for (const std::size_t block_size : kBlockSizes) {
        const PassOutcome single = RunPass(c.input, options, block_size, 1);
        for (const unsigned threads : kThreadCounts) {
          SCOPED_TRACE(c.name + ", direction " + options.code_page_direction + ", block " +
                       std::to_string(block_size) + ", threads " + std::to_string(threads));
          const PassOutcome parallel = RunPass(c.input, options, block_size, threads);
          ASSERT_EQ(parallel.output, single.output);
          ASSERT_EQ(parallel.progress, single.progress);
          ExpectSameReport(parallel.report, single.report);
          ASSERT_EQ(parallel.report.verdict, expected.report.verdict);
          // Unless the drawing is converted, only the verdict is held against the reference;
          // output, progress and report have already been compared with the single thread run.
          if (expected.report.verdict != Verdict::kConverted) continue;
          ASSERT_EQ(parallel.output, expected.output);
          ASSERT_EQ(parallel.progress, reference::ReportedProgress(expected));
          ExpectSameReport(parallel.report, expected.report);
        }
      }
    }
  }
}

TEST(ParallelPass, RefusesDataAfterAnEndMarkInAnEarlierBlock) {
  // The first end mark lies more than 5000 bytes before the "Y", farther than the largest block of
  // 1000, so having seen it must be remembered from block to block.
  const std::string input = testing_support::SampleDrawing(200) + "\x1a" + std::string(5000, '\x1a') + "Y";
  for (const std::size_t block_size : kBlockSizes) {
    SCOPED_TRACE(block_size);
    EXPECT_THROW(RunPass(input, ConversionOptions{}, block_size, 4), EDataAfterEndOfFile);
  }
}

// Fails the call with the given number, counted from 1.
class FailingSource : public StringSource {
 public:
  FailingSource(std::string data, int failing_read) : StringSource(std::move(data)), failing_read_(failing_read) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
    // Counting starts at 1, so a failing_read of 0 never matches and the source does not fail. The
    // throw comes before the read, so a failed call adds nothing to bytes_read_.
    if (++reads_ == failing_read_) throw EInOutError(5);
    const std::size_t count = StringSource::Read(buffer, capacity);
    bytes_read_ += count;
    return count;
  }
  std::size_t bytes_read() const { return bytes_read_; }

 private:
  int failing_read_;
  int reads_ = 0;
  std::size_t bytes_read_ = 0;
};

class FailingSink : public StringSink {
 public:
  explicit FailingSink(int failing_write) : failing_write_(failing_write) {}
  void Write(const char* data, std::size_t size) override {
    // The failing write passes nothing on, and 0 again stands for no failure.
    if (++writes_ == failing_write_) throw EInOutError(112);
    StringSink::Write(data, size);
  }

 private:
  int failing_write_;
  int writes_ = 0;
};

// An exception that leaves a thread's own function ends the program, so a failure in another stage
// has to be carried to the thread that called ConvertStream. Returning at all also shows that no
// stage is left waiting for the one that failed.
TEST(ParallelPass, AFailureInAnyStageStopsTheOthersAndIsThrownOnce) {
  const std::string input = testing_support::SampleDrawing(20000);  // many blocks of 4096 bytes
  constexpr std::size_t kBlock = 4096;
  struct Case {
    std::string name;
    int failing_read;
    int failing_write;
    int failing_report;
    OsError expected;
  };
  // Each row sets one of the three counters and leaves the others at 0. The codes differ by stage,
  // so the caught error tells which one failed.
  const Case cases[] = {
      {"the first read", 1, 0, 0, 5},
      {"a later read", 7, 0, 0, 5},
      {"the first write", 0, 1, 0, 112},
      {"a later write", 0, 9, 0, 112},
      {"the progress callback", 0, 0, 3, 99},
  };
  for (const Case& c : cases) {
    for (const unsigned threads : kThreadCounts) {
      SCOPED_TRACE(c.name + ", threads " + std::to_string(threads));
      FailingSource source(input, c.failing_read);
      FailingSink sink(c.failing_write);
      int reports = 0;
      const ProgressCallback progress = [&](int) {
        if (++reports == c.failing_report) throw EInOutError(99);
      };
      try {
        ConvertStream(source, input.size(), sink, ConversionOptions{}, progress, nullptr, kBlock, threads);
        ADD_FAILURE() << "the failure was not thrown";
      } catch (const EInOutError& error) {
        EXPECT_EQ(error.error_code(), c.expected);
      }
      // The reader stopped too: it never runs more than the blocks in flight ahead. A failed
      // read ends the first reading, which judges the drawing; the others end the second.
      const std::size_t judged = c.failing_read > 0 ? 0 : input.size();
      // For an input of 1,000,000 bytes the limit is 500,000 when a read fails and 1,500,000
      // otherwise, the full first reading plus half of the second.
      EXPECT_LT(source.bytes_read(), judged + input.size() / 2);
    }
  }
}

}  // namespace
}  // namespace kalvoro
