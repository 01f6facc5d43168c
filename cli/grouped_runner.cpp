#include "grouped_runner.h"

#include <algorithm>
#include <atomic>
#include <map>
#include <thread>

namespace kalvoro::cli {
namespace {

std::vector<std::vector<std::size_t>> GroupByKey(const std::vector<std::string>& keys) {
  std::vector<std::vector<std::size_t>> groups;
  std::map<std::string, std::size_t> group_of_key;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    const auto [it, inserted] = group_of_key.try_emplace(keys[i], groups.size());
    if (inserted) groups.emplace_back();
    groups[it->second].push_back(i);
  }
  return groups;
}

}  // namespace

void RunGroupedInParallel(const std::vector<std::string>& keys, unsigned workers,
                          const std::function<void(std::size_t)>& task) {
  const std::vector<std::vector<std::size_t>> groups = GroupByKey(keys);
  std::atomic<std::size_t> next_group{0};
  const auto work = [&] {
    for (std::size_t group = next_group++; group < groups.size(); group = next_group++) {
      for (const std::size_t index : groups[group]) task(index);
    }
  };
  const std::size_t thread_count = std::min<std::size_t>(std::max(workers, 1u), groups.size());
  std::vector<std::jthread> threads;
  for (std::size_t i = 0; i < thread_count; ++i) threads.emplace_back(work);
}

unsigned ThreadsPerTask(const std::vector<std::string>& keys, unsigned workers, unsigned cores) {
  const std::size_t at_once = std::min<std::size_t>({GroupByKey(keys).size(), std::max(1u, workers)});
  return std::max(1u, cores / static_cast<unsigned>(std::max<std::size_t>(at_once, 1)));
}

}  // namespace kalvoro::cli
