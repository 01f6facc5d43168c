#include <benchmark/benchmark.h>

#include "kalvoro/text.h"
#include "memory_streams.h"

namespace kalvoro::bench {
namespace {

// Czech words in Latin II; read as CP1250 for the other direction, the bytes are as good.
void BM_ConvertText(benchmark::State& state, std::string_view direction) {
  const std::string value = SampleDrawing(static_cast<std::uint64_t>(state.range(0)), Layout::kSingleLine);
  for (auto _ : state) {
    std::string text = value;
    ConvertText(direction, text);
    benchmark::DoNotOptimize(text.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<std::int64_t>(value.size()));
}

BENCHMARK_CAPTURE(BM_ConvertText, latin2_to_cp1250, std::string_view("lw"))->Arg(32)->Arg(64 << 10);
BENCHMARK_CAPTURE(BM_ConvertText, cp1250_to_latin2, std::string_view("wl"))->Arg(32)->Arg(64 << 10);

}  // namespace
}  // namespace kalvoro::bench
