#include <benchmark/benchmark.h>

#include "kalvoro/stream.h"
#include "memory_streams.h"

namespace kalvoro::bench {
namespace {

// The whole pass in memory on the threads given as the argument (0: one per core), once
// without and once with a progress callback attached, so that the cost of progress
// reporting shows as the difference of the two. The time is the wall-clock time, since the
// calling thread mostly waits for the converter threads.
void BM_Pass(benchmark::State& state, bool with_progress) {
  const auto threads = static_cast<unsigned>(state.range(0));
  const std::string drawing = SampleDrawing(64 << 20, Layout::kCrLf);
  int last_percent = 0;
  ProgressCallback progress;
  if (with_progress) progress = [&](int percent) { last_percent = percent; };
  for (auto _ : state) {
    MemorySource source(drawing);
    DiscardSink sink;
    ConvertStream(source, drawing.size(), sink, ConversionOptions{}, progress, nullptr, static_cast<std::size_t>(state.range(1)), threads);
  }
  benchmark::DoNotOptimize(last_percent);
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(drawing.size()));
}

BENCHMARK_CAPTURE(BM_Pass, without_progress, false)
    ->ArgsProduct({{1, 3, 4, kAllCores}, {256 << 10, 1 << 20, 4 << 20}})->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_Pass, with_progress, true)->Args({kAllCores, 1 << 20})->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace kalvoro::bench
