#include "pipeline.h"

#include <algorithm>
#include <thread>

#if defined(__linux__)
#include <sched.h>
#endif

namespace kalvoro {
namespace {

constexpr unsigned kMaxWorkers = 10;

}  // namespace

unsigned ProcessorCores() {
#if defined(__linux__)
  // A process limited to some cores (taskset, a container) should not run a thread per core
  // of the whole machine.
  cpu_set_t allowed;
  if (sched_getaffinity(0, sizeof allowed, &allowed) == 0) return static_cast<unsigned>(std::max(1, CPU_COUNT(&allowed)));
#endif
  return std::max(1u, std::thread::hardware_concurrency());
}

unsigned ConvertersFor(unsigned threads) {
  if (threads == kAllCores) threads = ProcessorCores();
  if (threads < 2) return 0;
  // On two cores one worker still gains: the reader and the writer mostly wait for the
  // system, so the worker has a core nearly to itself while the other does their work.
  return std::max(1u, std::min(threads - 2, kMaxWorkers));
}

}  // namespace kalvoro
