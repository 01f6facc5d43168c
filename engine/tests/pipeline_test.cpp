#include "pipeline.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "kalvoro/file_services.h"
#include "kalvoro/stream.h"
#include "memory_streams.h"
#include "pass.h"
#include "reference/reference_model.h"
#include "sample_drawing.h"

namespace kalvoro {
namespace {

using testing_support::StringSink;
using testing_support::StringSource;

constexpr std::size_t kBlockSizes[] = {1, 2, 5, 64, 1000, 4096};
constexpr unsigned kThreadCounts[] = {3, 8};

struct PassOutcome {
  std::string output;
  std::vector<int> progress;
  ConversionReport report;
};

PassOutcome RunPass(const std::string& input, std::size_t block_size, unsigned threads,
                    const ConversionOptions& options = {}) {
  StringSource source(input);
  StringSink sink;
  PassOutcome outcome;
  const ProgressCallback progress = [&](int percent) { outcome.progress.push_back(percent); };
  ConvertStream(source, input.size(), sink, options, progress, &outcome.report, block_size, threads);
  outcome.output = sink.data();
  return outcome;
}

std::string Replaced(std::string text, const std::string& from, const std::string& to) {
  for (std::size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
  return text;
}

TEST(ParallelPass, GivesTheOutputProgressAndReportOfOneThread) {
  const std::string sample = testing_support::SampleDrawing(300);
  struct Case {
    std::string name;
    std::string input;
  };
  const Case cases[] = {
      {"mixed line ends", sample},
      {"CR LF only", Replaced(Replaced(Replaced(sample, "\r\n", "\n"), "\r", "\n"), "\n", "\r\n")},
      {"LF only", Replaced(Replaced(sample, "\r\n", "\n"), "\r", "\n")},
      {"lone CR only", Replaced(Replaced(sample, "\r\n", "\r"), "\n", "\r")},
      {"one long line", std::string(20000, '%') + "\r\n1\r\n\x9F%%c"},
      {"end mark padding over many blocks", sample + std::string(3000, '\x1a')},
  };
  for (const Case& c : cases) {
    const reference::PassResult expected = reference::ConvertPass(c.input, ConversionOptions{});
    for (const std::size_t block_size : kBlockSizes) {
      const PassOutcome single = RunPass(c.input, block_size, 1);
      for (const unsigned threads : kThreadCounts) {
        SCOPED_TRACE(c.name + ", block " + std::to_string(block_size) + ", threads " + std::to_string(threads));
        const PassOutcome parallel = RunPass(c.input, block_size, threads);
        ASSERT_EQ(parallel.output, single.output);
        ASSERT_EQ(parallel.output, expected.output);
        ASSERT_EQ(parallel.progress, single.progress);
        ASSERT_EQ(parallel.progress, reference::ReportedProgress(expected));
        ASSERT_EQ(parallel.report.texts_changed, single.report.texts_changed);
        ASSERT_EQ(parallel.report.colors_changed, single.report.colors_changed);
      }
    }
  }
}

TEST(ParallelPass, RefusesDataAfterAnEndMarkInAnEarlierBlock) {
  const std::string input = testing_support::SampleDrawing(200) + "\x1a" + std::string(5000, '\x1a') + "Y";
  for (const std::size_t block_size : kBlockSizes) {
    SCOPED_TRACE(block_size);
    EXPECT_THROW(RunPass(input, block_size, 4), EDataAfterEndOfFile);
  }
}

// Fails the call with the given number, counted from 1.
class FailingSource : public StringSource {
 public:
  FailingSource(std::string data, int failing_read) : StringSource(std::move(data)), failing_read_(failing_read) {}
  std::size_t Read(char* buffer, std::size_t capacity) override {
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
    if (++writes_ == failing_write_) throw EInOutError(112);
    StringSink::Write(data, size);
  }

 private:
  int failing_write_;
  int writes_ = 0;
};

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
      // The reader stopped too: it never runs more than the blocks in flight ahead.
      EXPECT_LT(source.bytes_read(), input.size() / 2);
    }
  }
}

// Hands a string over as one run that more input follows.
class RunFeed : public InputFeed {
 public:
  explicit RunFeed(const std::string& run) : padded_(run + std::string(kCopyPadding, '\0')), size_(run.size()) {}
  std::span<const char> Next() override {
    const std::span<const char> piece(padded_.data(), given_ ? 0 : size_);
    given_ = true;
    return piece;
  }
  bool InputGoesOn() const override { return true; }

 private:
  std::string padded_;
  std::size_t size_;
  bool given_ = false;
};

// The position after a run, as its conversion ends it.
PairPosition PositionAfterConverting(const std::string& run, PairPosition start) {
  RunFeed feed(run);
  InputReader in(feed, 0);
  StringSink sink;
  OutputBuffer out(sink, 64);
  const ProgressCallback none;
  ProgressReporter reporter(0, none);
  ConversionReport changes;
  return ConvertRun(in, out, reporter, ConversionOptions{}, start, changes);
}

TEST(RunOutline, TellsWhereTheNextRunBeginsAsConvertingTheRunDoes) {
  const std::string lines[] = {"1", "62", " 62 ", "0", "", "8", "abc", "\x1a"};
  const std::string ends[] = {"\r\n", "\r", "\n"};
  const PairPosition starts[] = {{},
                                 {.at_value = true, .code = GroupCode::kText},
                                 {.at_value = true, .code = GroupCode::kColor},
                                 {.at_value = true, .code = GroupCode::kOther},
                                 {.ended = true}};
  std::mt19937 random(10);
  for (int round = 0; round < 3000; ++round) {
    std::string run;
    for (std::size_t n = 1 + random() % 6; n > 0; --n) {
      run += lines[random() % std::size(lines)] + ends[random() % std::size(ends)];
    }
    const RunOutline outline(run.data(), run.data() + run.size());
    for (const PairPosition& start : starts) {
      SCOPED_TRACE(testing::Message() << "run " << testing::PrintToString(run) << ", start at value "
                                      << start.at_value << ", code " << static_cast<int>(start.code));
      try {
        ASSERT_EQ(outline.After(start), PositionAfterConverting(run, start));
      } catch (const EDataAfterEndOfFile&) {
        // Text after an end mark: the whole pass is refused, wherever the next run begins.
      }
    }
  }
}

}  // namespace
}  // namespace kalvoro
