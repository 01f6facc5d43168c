#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <vector>

namespace kalvoro::cli {

// Runs task(i) for every index of `keys` on up to `workers` threads. Tasks that share a
// key run one after another in index order, never at the same time; groups start in the
// order of their first task. Returns when every task has run; a task must not throw.
void RunGroupedInParallel(const std::vector<std::string>& keys, unsigned workers,
                          const std::function<void(std::size_t)>& task);

// The threads each task may use when RunGroupedInParallel runs `keys` on `workers` threads,
// so that the tasks that can run at once together use no more than `cores` threads.
unsigned ThreadsPerTask(const std::vector<std::string>& keys, unsigned workers, unsigned cores);

}  // namespace kalvoro::cli
