#include "output_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <random>
#include <string>
#include <vector>

#include "copy_padding.h"
#include "memory_streams.h"

namespace kalvoro {
namespace {

constexpr std::size_t kCapacity = 8;

// Gives out buffers of its own and notes which come back, and how.
class RecordingDrain : public OutputDrain {
 public:
  char* Take() override {
    buffers_.emplace_back();
    return buffers_.back().data();
  }
  void Hand(char* buffer, std::size_t size) override {
    handed.push_back(buffer);
    output.emplace_back(buffer, size);
  }
  void Return(char* buffer) noexcept override { returned.push_back(buffer); }

  char* buffer(std::size_t i) { return buffers_[i].data(); }

  std::vector<char*> handed;
  std::vector<std::string> output;
  std::vector<char*> returned;

 private:
  std::vector<std::array<char, kCapacity + kCopyPadding>> buffers_ = [] {
    std::vector<std::array<char, kCapacity + kCopyPadding>> reserved;
    reserved.reserve(16);
    return reserved;
  }();
};

TEST(OutputBuffer, HandsOnTheBuffersItFilledRatherThanCopies) {
  RecordingDrain drain;
  {
    OutputBuffer out(drain, kCapacity);
    out.Append("0123456789", 10);
    out.Put('x');
    out.Finish();
  }
  ASSERT_EQ(drain.handed.size(), 2u);
  EXPECT_EQ(drain.handed[0], drain.buffer(0));
  EXPECT_EQ(drain.handed[1], drain.buffer(1));
  EXPECT_EQ(drain.output, (std::vector<std::string>{"01234567", "89x"}));
  EXPECT_TRUE(drain.returned.empty());
}

TEST(OutputBuffer, GivesBackABufferThatHoldsNoOutput) {
  struct Case {
    std::string name;
    bool finished;
  };
  const Case cases[] = {{"finished empty", true}, {"ended without finishing", false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    RecordingDrain drain;
    {
      OutputBuffer out(drain, kCapacity);
      out.Append("01234567", 8);
      out.Flush();
      if (c.finished) out.Finish();
    }
    EXPECT_EQ(drain.output, std::vector<std::string>{"01234567"});
    EXPECT_EQ(drain.returned, std::vector<char*>{drain.buffer(1)});
  }
}

// Accented letters sit anywhere in the words of eight bytes that a text is copied in, and some
// of them translate to themselves; the translation must match a byte-by-byte one wherever
// they lie, across the ends of the output's buffers too.
TEST(OutputBuffer, TranslatesAndCountsTheBytesFrom0x80UpWhereverTheyLieInAWord) {
  ByteTable table{};
  ByteTable marked{};
  for (unsigned c = 0; c < 256; ++c) {
    const bool kept = c < 0x80 || c % 3 == 0;
    table[c] = static_cast<unsigned char>(kept ? c : 0x80 | ((c * 7) & 0x7F));
    marked[c] = c >= 0x80 && c % 5 == 0 ? 1 : 0;
  }
  std::mt19937 random(11);
  for (const std::size_t capacity : {std::size_t{5}, std::size_t{64}, std::size_t{1000}}) {
    for (int round = 0; round < 300; ++round) {
      std::string text(random() % 41, ' ');
      // Mostly plain letters, sometimes none above 0x80, sometimes only ones kept as they are.
      const unsigned high_share = random() % 4;
      for (char& c : text) {
        const bool high = random() % 4 < high_share;
        c = static_cast<char>(high ? 0x80 + random() % 128 : 'a' + random() % 26);
        if (round % 10 == 0 && high) c = static_cast<char>(0x81 + 3 * (random() % 42));  // kept
      }
      std::string expected;
      std::uint64_t expected_count = 0;
      for (const char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        expected += static_cast<char>(table[byte]);
        expected_count += marked[byte];
      }
      SCOPED_TRACE(testing::Message() << "capacity " << capacity << ", round " << round);
      testing_support::StringSink sink;
      std::uint64_t count = 3;
      bool changed = false;
      {
        OutputBuffer out(sink, capacity);
        changed = out.AppendTranslated(text.data(), text.size(), table, marked, count);
        out.Finish();
      }
      EXPECT_EQ(sink.data(), expected);
      EXPECT_EQ(count, 3 + expected_count);
      EXPECT_EQ(changed, expected != text);
    }
  }
}

}  // namespace
}  // namespace kalvoro
