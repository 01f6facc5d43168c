#include <benchmark/benchmark.h>

#include <string_view>

#include "color_rewriter.h"
#include "memory_streams.h"

namespace kalvoro::bench {
namespace {

// Colour values as DXF files write them, and a few that the parser must stop in.
constexpr std::string_view kValues[] = {"     1", "   256", "    -3", "     9", "  12  ", "$FF", "12.5", "99999999999"};

void BM_ColorParsing(benchmark::State& state) {
  DiscardSink sink;
  OutputBuffer out(sink, 64 << 10);
  ColorRewriter rewriter("sa");
  std::int64_t bytes = 0;
  for (std::string_view value : kValues) bytes += static_cast<std::int64_t>(value.size());
  for (auto _ : state) {
    for (std::string_view value : kValues) {
      rewriter.Feed(value.data(), value.size(), out);
      benchmark::DoNotOptimize(rewriter.Finish(out));
    }
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}

BENCHMARK(BM_ColorParsing);

}  // namespace
}  // namespace kalvoro::bench
