/*
 * Checks that the outline of a block, made without knowing the position the block starts at, tells
 * the same end position as converting the block does. Random runs of lines are put together from a
 * small stock; one outline of each run is asked about every start, while a fresh feed, reader and
 * sink take the run through ConvertRun from that start. The two positions must be equal, except
 * where the conversion judged the drawing, whose position is not compared.
 */
#include "block_boundary.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "copy_padding.h"
#include "input_feed.h"
#include "input_reader.h"
#include "memory_streams.h"
#include "output_buffer.h"
#include "pass.h"
#include "progress.h"

namespace kalvoro {
namespace {

using testing_support::StringSink;

// Hands a string over as one block that more input follows.
class RunFeed : public InputFeed {
 public:
  // The padding follows the run in the string but is left out of size_, so a read a little past
  // the block stays inside the string and the zeros do not count as input.
  explicit RunFeed(const std::string& run) : padded_(run + std::string(kCopyPadding, '\0')), size_(run.size()) {}
  std::span<const char> Next() override {
    // The first call gives the whole run, each later one an empty piece. The piece points into
    // padded_, so the feed must outlive it.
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

// The position after a block, as its conversion ends it, and whether its header judged the
// drawing there.
PairPosition PositionAfterConverting(const std::string& run, PairPosition start, LineEnds line_ends,
                                     bool& judged) {
  RunFeed feed(run);
  InputReader in(feed, 0, line_ends);
  StringSink sink;
  OutputBuffer out(sink, 64);
  const ProgressCallback none;
  ProgressReporter reporter(0, none);
  const ConversionOptions options;
  RunReport found;
  const PairPosition after = ConvertRun(in, out, reporter, options, DrawingPlan::Watch(), {}, start, found);
  judged = found.judged;
  return after;
}

TEST(BlockOutline, TellsWhereTheNextBlockBeginsAsConvertingTheBlockDoes) {
  // Codes, padded codes, names and values are mixed, so the same line can fall where a code or
  // where a value is due. "a\nb" counts as two lines where a lone LF ends lines and as one where
  // it does not.
  const std::string lines[] = {"1", "62", " 62 ", "0", "", "9", "3", "$ACADVER", "$DWGCODEPAGE", " $ACADVER",
                               "AC1015", "AC1021", "a\nb", "abc", "\x1a", "SECTION", " SECTION ", "2", "HEADER"};
  struct Style {
    LineEnds line_ends;
    std::vector<std::string> ends;
  };
  // A lone LF ends lines only in a file whose first line end is one.
  const Style styles[] = {{LineEnds::kCrAndLf, {"\r\n", "\r", "\n"}}, {LineEnds::kCrOnly, {"\r\n", "\r"}}};
  const PairPosition starts[] = {{},
                                 {.variable = HeaderVariable::kCodePage},
                                 {.variable = HeaderVariable::kVersion},
                                 {.at_value = true, .code = GroupCode::kText},
                                 {.at_value = true, .code = GroupCode::kText, .variable = HeaderVariable::kVersion},
                                 {.at_value = true, .code = GroupCode::kTextChunk, .variable = HeaderVariable::kCodePage},
                                 {.variable = HeaderVariable::kSectionName},
                                 {.at_value = true, .code = GroupCode::kName, .variable = HeaderVariable::kSectionName},
                                 {.at_value = true, .code = GroupCode::kStructure},
                                 {.at_value = true, .code = GroupCode::kVariableName},
                                 {.at_value = true, .code = GroupCode::kColor},
                                 {.at_value = true, .code = GroupCode::kOther},
                                 {.ended = true}};
  // The fixed seed gives the same runs each time, so a failure can be repeated.
  std::mt19937 random(10);
  for (const Style& style : styles) {
    for (int round = 0; round < 3000; ++round) {
      std::string run;
      for (std::size_t n = 1 + random() % 7; n > 0; --n) {
        // Every line gets an end, so a run can mix the ends of its style but does not stop in the
        // middle of a line. An empty line ended by LF after a line ended by CR puts the bytes of a
        // CRLF together from two picks.
        run += lines[random() % std::size(lines)] + style.ends[random() % style.ends.size()];
      }
      const BlockOutline outline(run.data(), run.data() + run.size(), style.line_ends);
      for (const PairPosition& start : starts) {
        SCOPED_TRACE(testing::Message() << "run " << testing::PrintToString(run) << ", lone LF ends lines "
                                        << (style.line_ends == LineEnds::kCrAndLf) << ", start at value "
                                        << start.at_value << ", code " << static_cast<int>(start.code)
                                        << ", variable " << static_cast<int>(start.variable));
        bool judged = false;
        const PairPosition converted = PositionAfterConverting(run, start, style.line_ends, judged);
        // A block whose header judges the drawing ends the pass, wherever the next block would begin.
        if (judged) continue;
        ASSERT_EQ(outline.After(start), converted);
      }
    }
  }
}

}  // namespace
}  // namespace kalvoro
