#include "standard_streams.h"

#include <sys/stat.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <stdexcept>
#include <string>
#include <string_view>

#include "kalvoro/stream.h"

namespace {

using kalvoro::cli::ScratchFile;
using kalvoro::cli::ScratchOutput;
using kalvoro::cli::StandardInput;

constexpr std::uint64_t kLimit = 1 << 20;

// What the scratch file takes on the disk, whatever its own count says.
std::uint64_t BytesOnDisk(const ScratchFile& file) {
  std::fflush(file.get());
  struct stat st {};
  fstat(fileno(file.get()), &st);
  return static_cast<std::uint64_t>(st.st_size);
}

// Filters `in` as kalvoro-cli's filter does, with the test's limit in place of the program's.
struct Filter {
  ScratchFile copy{kLimit, "Standard input"};
  ScratchFile converted{kalvoro::cli::FilterOutputLimit(kLimit), "The converted drawing"};

  void Run(std::FILE* in) {
    StandardInput input(copy, in);
    ScratchOutput output(converted);
    kalvoro::ConversionReport report;
    kalvoro::ConvertStream(input, 0, output, {}, {}, &report, 64 * 1024, 1);
  }
};

TEST(StandardStreams, AnEndlessInputFailsOnceTheScratchHoldsItsLimit) {
  std::FILE* zeros = std::fopen("/dev/zero", "rb");
  ASSERT_NE(zeros, nullptr);
  Filter filter;
  try {
    filter.Run(zeros);
    ADD_FAILURE() << "an endless input was taken";
  } catch (const std::length_error& error) {
    EXPECT_EQ(std::string(error.what()),
              "Standard input holds more than 1 MiB, the most that the filter keeps while it judges the drawing; "
              "convert so large a drawing as a file instead. Nothing was written");
  }
  std::fclose(zeros);
  EXPECT_LE(BytesOnDisk(filter.copy), kLimit);
  EXPECT_EQ(BytesOnDisk(filter.converted), 0u);
}

// The converted text of an input at the limit, whose every line ends in a lone CR, is
// twice as long and must still fit.
TEST(StandardStreams, AnInputUpToTheLimitIsFilteredAndOneByteMoreIsNot) {
  struct Case {
    std::string_view name;
    std::uint64_t size;
    bool taken;
  };
  const Case cases[] = {{"at the limit", kLimit, true}, {"one byte more", kLimit + 1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::FILE* in = std::tmpfile();
    ASSERT_NE(in, nullptr);
    const std::string lines(static_cast<std::size_t>(c.size), '\r');
    std::fwrite(lines.data(), 1, lines.size(), in);
    std::rewind(in);
    Filter filter;
    bool taken = true;
    try {
      filter.Run(in);
    } catch (const std::length_error&) {
      taken = false;
    }
    std::fclose(in);
    EXPECT_EQ(taken, c.taken);
    EXPECT_LE(BytesOnDisk(filter.copy), kLimit);
    if (c.taken) {
      EXPECT_EQ(BytesOnDisk(filter.converted), 2 * c.size);
    }
  }
}

}  // namespace
