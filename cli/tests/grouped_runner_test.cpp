/*
 * Runs small tasks through RunGroupedInParallel and records, under one mutex, what ran when, then
 * checks the promises a caller relies on: every index once, each group in order and never
 * overlapping, no more tasks at once than workers. A second table checks ThreadsPerTask, which
 * divides the cores among the tasks that can run side by side.
 */
#include "grouped_runner.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string_view>
#include <thread>

namespace kalvoro::cli {
namespace {

struct Case {
  std::string_view name;
  // The task with index i belongs to the group keys[i], so the length of this list is also the
  // number of tasks.
  std::vector<std::string> keys;
  unsigned workers;
};

const Case kCases[] = {
    {"one folder, many files", {"a", "a", "a", "a", "a", "a", "a", "a"}, 8},
    {"folders interleaved", {"a", "b", "a", "c", "b", "a", "c", "c", "a", "b"}, 3},
    {"every file in a folder of its own", {"a", "b", "c", "d", "e", "f", "g"}, 4},
    {"one worker", {"a", "b", "a", "b", "c"}, 1},
    {"more workers than folders", {"a", "b", "a", "b", "a", "b"}, 16},
    {"nothing to do", {}, 4},
};

TEST(GroupedRunnerTest, RunsEveryTaskOnceKeepsEachGroupInOrderAndNeverTwoOfAGroupAtOnce) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::mutex mutex;
    std::map<std::string, int> running_in_group;
    std::map<std::string, std::vector<std::size_t>> order_in_group;
    std::vector<int> runs(c.keys.size(), 0);
    int running = 0;
    int most_running = 0;
    bool group_overlapped = false;

    RunGroupedInParallel(c.keys, c.workers, [&](std::size_t index) {
      const std::string& key = c.keys[index];
      {
        const std::lock_guard lock(mutex);
        ++runs[index];
        order_in_group[key].push_back(index);
        // The counter goes up before the comparison: a task alone in its group sees 1, a second
        // one beside it sees 2. The |= keeps the flag set once an overlap was seen.
        group_overlapped |= ++running_in_group[key] > 1;
        most_running = std::max(most_running, ++running);
      }
      // Long enough for tasks of other threads to overlap with this one.
      std::this_thread::sleep_for(std::chrono::milliseconds(3));
      // The lock is taken anew after the sleep. Held through it, it would let the tasks run only
      // one by one and hide the overlaps the test looks for.
      const std::lock_guard lock(mutex);
      --running_in_group[key];
      --running;
    });

    EXPECT_EQ(runs, std::vector<int>(c.keys.size(), 1));
    EXPECT_FALSE(group_overlapped);
    // Only an upper bound, since the number of tasks that really overlap depends on the scheduler.
    EXPECT_LE(most_running, static_cast<int>(c.workers));
    for (const auto& [key, order] : order_in_group) {
      // Indexes were recorded as the tasks started, so in the interleaved case group "a" has to
      // read 0, 2, 5, 8.
      EXPECT_TRUE(std::is_sorted(order.begin(), order.end())) << "group " << key;
    }
  }
}

TEST(GroupedRunnerTest, ShareTheCoresAmongTheTasksThatRunAtOnce) {
  struct ThreadCase {
    std::string_view name;
    std::vector<std::string> keys;
    unsigned workers;
    unsigned cores;
    unsigned expected;
  };
  // The divisor is the smaller of the workers and the distinct keys: a, b, a with 8 workers gives
  // 8 / 2 = 4, and four keys with 2 workers also 8 / 2 = 4. Where the division gives 0, as in 2 /
  // 4, the result is 1.
  const ThreadCase cases[] = {
      {"one file has every core", {"a"}, 8, 8, 8},
      {"one folder runs one file at a time", {"a", "a", "a"}, 8, 8, 8},
      {"two folders halve the cores", {"a", "b", "a"}, 8, 8, 4},
      {"the workers bound the files at once", {"a", "b", "c", "d"}, 2, 8, 4},
      {"the remainder of a division stays unused", {"a", "b", "c"}, 3, 8, 2},
      {"more files at once than cores get one each", {"a", "b", "c", "d"}, 4, 2, 1},
      {"nothing to do", {}, 4, 8, 8},
  };
  for (const ThreadCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ThreadsPerTask(c.keys, c.workers, c.cores), c.expected);
  }
}

}  // namespace
}  // namespace kalvoro::cli
