#include "output_buffer.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "copy_padding.h"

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

}  // namespace
}  // namespace kalvoro
