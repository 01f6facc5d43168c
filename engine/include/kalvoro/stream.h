#pragma once

#include <cstddef>
#include <cstdint>

#include "kalvoro/convert.h"

namespace kalvoro {

// Where a pass reads its input from. Read returns 0 at the end of the data and throws
// EInOutError when reading fails.
class ByteSource {
 public:
  virtual ~ByteSource() = default;
  virtual std::size_t Read(char* buffer, std::size_t capacity) = 0;
  // Starts reading again from the first byte: a pass reads a drawing to judge it before it
  // converts it. Throws EInOutError when it cannot.
  virtual void Rewind() = 0;
};

// Where a pass writes its output to; throws EInOutError when writing fails.
class ByteSink {
 public:
  virtual ~ByteSink() = default;
  virtual void Write(const char* data, std::size_t size) = 0;
  // Drops everything written so far, so that the next Write begins the output again: a pass
  // that converted a drawing by a plan its end proved wrong writes it again.
  virtual void Restart() = 0;
};

// Rewrites the DXF text of `input` into `output`: every line ends in CR LF, the values of
// group codes 1 and 62 are translated as `options` say. `input_size` is the input's size
// in bytes for the progress percentage, 0 when it is unknown (no progress is reported).
// Throws EDataAfterEndOfFile when something other than Ctrl-Z follows the first Ctrl-Z.
// Up to `threads` threads share the work; the output, the progress and the report are
// the same for any number, and progress is reported on the calling thread. A run that
// converts texts judges the drawing by all of it: where the first block shows texts in the
// code page converted from, it reads that block, rewinds the input and converts it while it
// judges it, restarting the output and reading the input again in the rare drawing that
// turns out to need another plan; any other drawing it reads once to judge, rewinds and
// reads again to convert. A run that leaves the texts alone rewinds the input and reads it
// once.
void ConvertStream(ByteSource& input, std::uint64_t input_size, ByteSink& output,
                   const ConversionOptions& options, const ProgressCallback& progress,
                   ConversionReport* report, std::size_t buffer_size = kDefaultBufferSize,
                   unsigned threads = kAllCores);

}  // namespace kalvoro
