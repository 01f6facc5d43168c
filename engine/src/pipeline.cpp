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
  // The reader and the writer spend much of their time waiting for the system, so on a few
  // cores the workers take one thread more than the cores leave them: two workers on two or
  // three cores convert a fifth to two fifths faster than one, three on four cores a fifth
  // faster than two. From five cores on, the reader and the writer keep two cores busy, and
  // a worker more only waits.
  const unsigned workers = threads <= 4 ? std::max(2u, threads - 1) : threads - 2;
  return std::min(workers, kMaxWorkers);
}

}  // namespace kalvoro
