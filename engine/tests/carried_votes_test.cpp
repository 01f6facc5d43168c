#include "carried_votes.h"

#include <gtest/gtest.h>

#include <vector>

namespace kalvoro {
namespace {

TEST(CarriedVotes, GivesEachRunsVotesInInputOrder) {
  CarriedVotes votes;
  votes.AddRun(0, {Vote::kLatin2, Vote::kCp1250, Vote::kUtf8, Vote::kNeither, Vote::kCp1250});
  votes.AddRun(700, {});
  votes.AddRun(1500, {Vote::kUtf8, Vote::kLatin2});
  EXPECT_EQ(votes.FirstOfRunAt(0), 0u);
  EXPECT_EQ(votes.FirstOfRunAt(700), 5u);
  EXPECT_EQ(votes.FirstOfRunAt(1500), 5u);
  EXPECT_EQ(votes.FirstOfRunAt(701), std::nullopt);
  EXPECT_EQ(votes.FirstOfRunAt(2000), std::nullopt);
  const std::vector<Vote> expected = {Vote::kLatin2, Vote::kCp1250, Vote::kUtf8,  Vote::kNeither,
                                      Vote::kCp1250, Vote::kUtf8,   Vote::kLatin2};
  for (std::size_t i = 0; i < expected.size(); ++i) {
    ASSERT_TRUE(votes.Has(i));
    EXPECT_EQ(votes.At(i), expected[i]) << "vote " << i;
  }
  EXPECT_FALSE(votes.Has(expected.size()));
}

// Past its bound the store keeps no more votes, but still knows where each run's votes begin,
// so that the reading that converts votes for those texts itself.
TEST(CarriedVotes, KeepsNoRunPastItsBound) {
  CarriedVotes votes;
  votes.AddRun(0, std::vector<Vote>(CarriedVotes::kMaxVotes - 1, Vote::kCp1250));
  votes.AddRun(10, {Vote::kLatin2, Vote::kLatin2});
  votes.AddRun(20, {Vote::kLatin2});
  EXPECT_TRUE(votes.Has(CarriedVotes::kMaxVotes - 2));
  EXPECT_EQ(votes.At(CarriedVotes::kMaxVotes - 2), Vote::kCp1250);
  EXPECT_FALSE(votes.Has(CarriedVotes::kMaxVotes - 1));
  EXPECT_EQ(votes.FirstOfRunAt(20), CarriedVotes::kMaxVotes + 1);
  EXPECT_FALSE(votes.Has(CarriedVotes::kMaxVotes + 1));
}

}  // namespace
}  // namespace kalvoro
