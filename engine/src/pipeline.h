#pragma once

#include <cstddef>
#include <cstdint>

#include "kalvoro/convert.h"
#include "kalvoro/stream.h"
#include "pass.h"

namespace kalvoro {

// The converter threads of a pass that may use `threads` threads in all (0: one per
// processor core) besides its reader and the calling thread, which writes: one for two
// threads, two fewer than the threads from three on; 0 when the pass is better run on the
// calling thread alone, with one thread.
unsigned ConvertersFor(unsigned threads);

// The pass as a pipeline: a reader thread cuts the input into blocks of about `block_size`
// bytes at line ends, `converters` threads convert the blocks, and the calling thread
// writes their output and reports their progress in the order of the input. A line longer
// than a block goes through one converter in pieces. A failure anywhere stops every stage
// and is thrown here once all threads have ended. The reports of the blocks are added to
// `totals` in input order. Each text value is converted as `plan` says.
void ConvertInParallel(ByteSource& input, std::uint64_t input_size, ByteSink& output,
                       const ConversionOptions& options, const DrawingPlan& plan, const ProgressCallback& progress,
                       PassTotals& totals, std::size_t block_size, unsigned converters);

}  // namespace kalvoro
