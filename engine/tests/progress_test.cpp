/*
 * Checks how progress becomes percentages: BlockPercent rounds a fraction of a total, and
 * ProgressReporter passes a percentage to its callback only when it differs from the last one.
 */
#include "progress.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace kalvoro {
namespace {

TEST(BlockPercent, RoundsExactlyWithHalvesToTheEvenSide) {
  struct Case {
    std::uint64_t fetched, total;
    int expected;
  };
  const Case cases[] = {
      {1, 8, 12},  {3, 8, 38},   {5, 8, 62},  {7, 8, 88},  {1, 2, 50},   {1, 3, 33},
      {2, 3, 67},  {1, 40, 2},   {3, 40, 8},  {1, 200, 0}, {3, 200, 2},  {8, 8, 100},
      {1, 1, 100}, {0, 5, 0},    {999, 1000, 100},
      {5ull << 30, 10ull << 30, 50},  // sizes of many GiB stay exact
      {(40ull << 30) - 1, 40ull << 30, 100},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BlockPercent(c.fetched, c.total), c.expected) << c.fetched << "/" << c.total;
  }
}

TEST(ProgressReporter, PassesOnlyNewPercentages) {
  std::vector<int> seen;
  const ProgressCallback callback = [&](int percent) { seen.push_back(percent); };
  ProgressReporter reporter(1024, callback);  // 8 blocks
  // Offsets count as started 128-byte blocks: 1, 100 and 128 lie in block 1 of 8 (12.5, so 12),
  // 129 and 200 in block 2 (25), and 5000 is held at 100.
  for (const std::uint64_t looked : {1u, 100u, 128u, 129u, 200u, 1024u, 5000u}) reporter.Report(looked);
  EXPECT_EQ(seen, (std::vector<int>{12, 25, 100}));
}

TEST(ProgressReporter, StaysSilentWithoutAWholeBlockOrACallback) {
  std::vector<int> seen;
  // One byte short of a block, so there is no whole block to report on.
  ProgressReporter small(127, [&](int percent) { seen.push_back(percent); });
  small.Report(127);
  EXPECT_TRUE(seen.empty());
  const ProgressCallback none;
  ProgressReporter unobserved(4096, none);
  unobserved.Report(4096);  // must not call an empty callback
}

}  // namespace
}  // namespace kalvoro
