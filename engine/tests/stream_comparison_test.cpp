/*
 * Checks the comparison that tells whether a pass wrote exactly the bytes it read. A wrapped
 * source and a wrapped sink around streams in memory feed its two sides, and Equal gives the
 * verdict. What is read before a rewind does not count, a restart of the output discards what was
 * written, and the verdict can be true only after the rewound reading has met the end of the
 * input. The tests vary the sizes of the pieces, the order of the two sides, the lead one may have
 * over the other, and the threads they run on.
 */
#include "stream_comparison.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <thread>
#include <utility>

#include "memory_streams.h"

namespace kalvoro {
namespace {

using testing_support::StringSink;
using testing_support::StringSource;

// A comparison with the streams of one pass around it.
struct ComparedPass {
  explicit ComparedPass(std::string input, std::size_t piece = SIZE_MAX,
                        std::size_t max_lag = StreamComparison::kDefaultMaxLag)
      : comparison(max_lag), source(std::move(input), piece), read(comparison, source), written(comparison, sink) {}

  // Members are built in the order of their declaration, so the comparison and the two streams
  // must stay above the wrappers that are built on them.
  StreamComparison comparison;
  StringSource source;
  StringSink sink;
  StreamComparison::Source read;
  StreamComparison::Sink written;
};

// The order in which the pass's reading and writing reach the comparison.
enum class Order { kInputFirst, kOutputFirst, kAlternating };

// Reads `input` once to judge it, rewinds, then reads it again while `output` is written,
// both in pieces of `piece` bytes in the given order.
bool Compare(const std::string& input, const std::string& output, std::size_t piece, Order order,
             std::size_t max_lag = StreamComparison::kDefaultMaxLag) {
  ComparedPass pass(input, piece, max_lag);
  StreamComparison::Source& read = pass.read;
  StreamComparison::Sink& written = pass.written;
  // The extra byte keeps the buffer from being empty for an empty input, so a count of 0 means the
  // end and not a lack of room.
  std::string buffer(input.size() + 1, '\0');
  const auto read_all = [&] {
    // Goes on until a read returns 0, since that last read is what tells the comparison that the
    // input has ended.
    while (read.Read(buffer.data(), buffer.size()) > 0) {
    }
  };
  read_all();
  read.Rewind();
  std::size_t written_bytes = 0;
  const auto write_piece = [&] {
    // The last piece is cut to what is left: 10 bytes in pieces of 4 go out as 4, 4 and 2.
    const std::size_t count = std::min(piece, output.size() - written_bytes);
    written.Write(output.data() + written_bytes, count);
    written_bytes += count;
  };
  switch (order) {
    case Order::kInputFirst:
      read_all();
      while (written_bytes < output.size()) write_piece();
      break;
    case Order::kOutputFirst:
      while (written_bytes < output.size()) write_piece();
      read_all();
      break;
    case Order::kAlternating:
      while (read.Read(buffer.data(), piece) > 0) {
        // An output shorter than the input runs out here while the reading goes on; a longer one
        // is finished by the loop below.
        if (written_bytes < output.size()) write_piece();
      }
      while (written_bytes < output.size()) write_piece();
      break;
  }
  // The wrapper must pass the bytes on unchanged, whatever the verdict is.
  EXPECT_EQ(pass.sink.data(), output);
  return pass.comparison.Equal();
}

TEST(StreamComparison, TellsAnOutputEqualToItsInputWhateverOrderAndPiecesTheyComeIn) {
  struct Case {
    std::string name, input, output;
    bool equal;
  };
  // Long enough that the side ahead is held in several chunks.
  std::string long_drawing;
  // The numbers have one to three digits, so the pairs differ in length and the cuts between
  // pieces fall at changing places in them.
  for (int i = 0; long_drawing.size() < 200'000; ++i) long_drawing += " 62\r\n" + std::to_string(i % 256) + "\r\n";
  std::string changed_far_in = long_drawing;
  // Flipping one bit keeps the length, so only a comparison of the bytes themselves can find the
  // difference.
  changed_far_in[150'000] ^= 1;
  const Case cases[] = {
      {"the same bytes", "  0\r\nLINE\r\n  8\r\nWALLS\r\n", "  0\r\nLINE\r\n  8\r\nWALLS\r\n", true},
      {"the same long drawing", long_drawing, long_drawing, true},
      {"a byte far in", long_drawing, changed_far_in, false},
      {"nothing at all", "", "", true},
      {"an end mark dropped", "  0\r\nEOF\r\n\x1a", "  0\r\nEOF\r\n", false},
      {"line ends LF to CR LF", "  0\nEOF\n", "  0\r\nEOF\r\n", false},
      {"a line end added at the end", "  0\r\nEOF", "  0\r\nEOF\r\n", false},
      {"the last byte", "  0\r\nEOF\r\n", "  0\r\nEOF\r\r", false},
      {"the first byte", "  0\r\nEOF\r\n", "x 0\r\nEOF\r\n", false},
      {"a text translated", "  1\r\n\x9F\r\n", "  1\r\n\xE8\r\n", false},
      {"the output stops short", "  0\r\nEOF\r\n", "  0\r\n", false},
      {"nothing written", "  0\r\n", "", false},
  };
  for (const Case& c : cases) {
    // Pieces of 1 and 3 bytes cut through line ends and values; 1024 takes each short case in one
    // go.
    for (const std::size_t piece : {std::size_t{1}, std::size_t{3}, std::size_t{1024}}) {
      for (const Order order : {Order::kInputFirst, Order::kOutputFirst, Order::kAlternating}) {
        SCOPED_TRACE(c.name + ", pieces of " + std::to_string(piece) + ", order " +
                     std::to_string(static_cast<int>(order)));
        EXPECT_EQ(Compare(c.input, c.output, piece, order), c.equal);
      }
    }
  }
}

TEST(StreamComparison, OnlyTheReadingAfterTheRewindCounts) {
  const std::string drawing = "  0\r\nEOF\r\n";
  std::string buffer(64, '\0');
  {
    SCOPED_TRACE("read once, never rewound");
    ComparedPass pass(drawing);
    while (pass.read.Read(buffer.data(), buffer.size()) > 0) {
    }
    pass.written.Write(drawing.data(), drawing.size());
    // The bytes are the same, but a reading without a rewind is the judging one and is not
    // compared.
    EXPECT_FALSE(pass.comparison.Equal());
  }
  {
    SCOPED_TRACE("rewound and not read to its end");
    ComparedPass pass(drawing);
    pass.read.Rewind();
    // Asks for exactly the 10 bytes of the drawing, so all of them arrive without the end being
    // seen. The verdict stays false until the next read returns 0.
    ASSERT_EQ(pass.read.Read(buffer.data(), drawing.size()), drawing.size());
    pass.written.Write(drawing.data(), drawing.size());
    EXPECT_FALSE(pass.comparison.Equal());
    EXPECT_EQ(pass.read.Read(buffer.data(), buffer.size()), 0u);
    EXPECT_TRUE(pass.comparison.Equal());
  }
}

// A pass that converted by a plan its end proved wrong restarts its output and reads the
// input again: only that reading and what it writes count, however the first one differed.
TEST(StreamComparison, AfterARestartOnlyTheNextReadingCounts) {
  const std::string drawing = "  0\r\nEOF\r\n";
  std::string buffer(64, '\0');
  // The first outputs differ from the input in one byte, run past its end, or are empty; none may
  // leave a trace after the restart.
  for (const std::string& first_output : {std::string("  0\r\nEOL\r\n"), drawing + "more", std::string()}) {
    SCOPED_TRACE(testing::PrintToString(first_output));
    ComparedPass pass(drawing);
    pass.read.Rewind();
    while (pass.read.Read(buffer.data(), buffer.size()) > 0) {
    }
    pass.written.Write(first_output.data(), first_output.size());
    pass.written.Restart();
    EXPECT_EQ(pass.sink.data(), "");
    EXPECT_EQ(pass.sink.restarts, 1);
    EXPECT_FALSE(pass.comparison.Equal());
    pass.read.Rewind();
    while (pass.read.Read(buffer.data(), buffer.size()) > 0) {
    }
    pass.written.Write(drawing.data(), drawing.size());
    EXPECT_TRUE(pass.comparison.Equal());
  }
}

TEST(StreamComparison, ASideTooFarAheadSettlesThatTheyDiffer) {
  const std::string drawing = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  // Equal bytes that come in pieces the lag can hold are equal; held back whole, they are not.
  EXPECT_TRUE(Compare(drawing, drawing, 4, Order::kAlternating, 8));
  // The drawing has 29 bytes. Alternating pieces of 4 keep the lead within the limit of 8, but a
  // side that comes first as a whole gets 29 bytes ahead, so the verdict is false although the
  // bytes agree.
  EXPECT_FALSE(Compare(drawing, drawing, 4, Order::kInputFirst, 8));
  EXPECT_FALSE(Compare(drawing, drawing, 4, Order::kOutputFirst, 8));
}

TEST(StreamComparison, ReadingAndWritingOnTheirOwnThreads) {
  std::string drawing;
  for (int i = 0; drawing.size() < 3'000'000; ++i) drawing += " 62\r\n" + std::to_string(i % 256) + "\r\n";
  for (const bool same : {true, false}) {
    SCOPED_TRACE(same ? "the same bytes" : "one byte near the end differs");
    std::string output = drawing;
    // The text ends in CR LF, so the third byte from the end is the last digit of the last number.
    if (!same) output[output.size() - 3] ^= 1;
    ComparedPass pass(drawing, 4096);
    pass.read.Rewind();
    std::jthread reader([&] {
      std::string buffer(4096, '\0');
      while (pass.read.Read(buffer.data(), buffer.size()) > 0) {
      }
    });
    // Writes of 5000 bytes and reads of 4096 share a boundary only every 2,560,000 bytes, so
    // nearly every piece has to be matched against parts of two or more from the other side.
    for (std::size_t offset = 0; offset < output.size(); offset += 5000) {
      pass.written.Write(output.data() + offset, std::min<std::size_t>(5000, output.size() - offset));
    }
    // The reader must have met the end of the input before Equal is asked, or equal bytes could
    // still give false.
    reader.join();
    EXPECT_EQ(pass.comparison.Equal(), same);
  }
}

}  // namespace
}  // namespace kalvoro
