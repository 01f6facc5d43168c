/*
 * Measures how fast InputReader splits a 16 MiB drawing held in memory, with one benchmark for
 * each line layout. The drawing is built before the timed loop, and each iteration reads it
 * through a new source and reader.
 */
#include <benchmark/benchmark.h>

#include "input_reader.h"
#include "memory_streams.h"

namespace kalvoro::bench {
namespace {

void BM_LineSplitting(benchmark::State& state, Layout layout) {
  const std::string drawing = SampleDrawing(16 << 20, layout);
  for (auto _ : state) {
    MemorySource source(drawing);
    InputReader reader(source, kDefaultBufferSize);
    std::size_t bytes = 0;
    while (!reader.AtEnd()) {
      // The summed sizes give the loop a result for DoNotOptimize to keep, so that the compiler
      // cannot drop the work.
      reader.ReadLine([&](const char*, std::size_t size) { bytes += size; });
    }
    benchmark::DoNotOptimize(bytes);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(drawing.size()));
}

BENCHMARK_CAPTURE(BM_LineSplitting, crlf, Layout::kCrLf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LineSplitting, lf, Layout::kLf)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_LineSplitting, single_line, Layout::kSingleLine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace kalvoro::bench
