#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "kalvoro/error.h"

namespace kalvoro {

class FileServices;

// The five switches one file is converted with.
struct ConversionOptions {
  bool code_page = true;               // translate the text values (group code 1)
  std::string code_page_direction = "lw";  // "lw" Latin II -> CP1250, "wl" CP1250 -> Latin II
  bool color = true;                   // translate the colour numbers (group code 62)
  std::string color_direction = "sa";  // "sa" SPIRIT -> AutoCAD, "as" AutoCAD -> SPIRIT
  bool backup = true;                  // keep the untouched input as NAME.old
};

// Receives the whole percentage of the input fetched so far, 0 to 100, each time it changes.
using ProgressCallback = std::function<void(int percent)>;

// What one conversion changed, for reports.
struct ConversionReport {
  std::uint64_t texts_changed = 0;   // group code 1 values whose bytes changed
  std::uint64_t colors_changed = 0;  // group code 62 values whose bytes changed
};

// The size of the read and write buffers of a pass, and of the blocks that its threads
// convert side by side; tests lower it to exercise every boundary.
inline constexpr std::size_t kDefaultBufferSize = 256 * 1024;

// A pass's thread count that stands for one thread per processor core.
inline constexpr unsigned kAllCores = 0;

// The processor cores this process may run on, at least 1.
unsigned ProcessorCores();

// Removes the space characters (and only those) at the front and at the end of `text`.
void TrimSpaces(std::string& text);

// Converts the file `name` in the folder `directory` in place, through the temporary file
// "tremol.&&&" of that folder, on up to `threads` threads; progress is reported on the
// calling thread. Returns silently when no such file exists; throws
// EInOutError when reading, writing or replacing fails, and EDataAfterEndOfFile for an
// input that the rewrite would shorten. On every failure the input keeps its content.
void Convert(std::string_view name, std::string_view directory, const ConversionOptions& options,
             const ProgressCallback& progress, ConversionReport* report = nullptr, unsigned threads = kAllCores);

// The same conversion through the given file services and buffer size.
void Convert(std::string_view name, std::string_view directory, const ConversionOptions& options,
             const ProgressCallback& progress, ConversionReport* report, FileServices& files,
             std::size_t buffer_size = kDefaultBufferSize, unsigned threads = kAllCores);

}  // namespace kalvoro
