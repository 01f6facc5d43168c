#include "pass.h"

#include <algorithm>

#include "color_rewriter.h"
#include "line_ends.h"
#include "kalvoro/stream.h"
#include "pipeline.h"
#include "text_converter.h"

namespace kalvoro {
namespace {

void EndLine(OutputBuffer& out) { out.Append("\r\n", 2); }

}  // namespace

PairPosition ConvertRun(InputReader& in, OutputBuffer& out, ProgressReporter& reporter,
                        const ConversionOptions& options, PairPosition position, ConversionReport& changes) {
  TextConverter text(options.code_page_direction);
  ColorRewriter color(options.color_direction);
  const auto copy = [&out](const char* data, std::size_t size) { out.AppendPadded(data, size); };

  // The lines are taken in pairs: a group code line and the value line after it.
  while (!position.ended) {
    if (!position.at_value) {
      if (in.AtEnd()) break;
      GroupCodeClassifier code;
      in.ReadLine([&](const char* data, std::size_t size) {
        code.Feed(data, size);
        out.AppendPadded(data, size);
      });
      EndLine(out);
      position = {.at_value = true, .code = code.Result()};
    }
    if (in.RunEndsHere()) return position;

    if (position.code == GroupCode::kText && options.code_page) {
      in.ReadLine([&](const char* data, std::size_t size) { text.Feed(data, size, out); });
      if (text.Finish(out)) ++changes.texts_changed;
      EndLine(out);
    } else if (position.code == GroupCode::kColor && options.color) {
      in.ReadLine([&](const char* data, std::size_t size) { color.Feed(data, size, out); });
      if (color.Finish(out)) ++changes.colors_changed;
      EndLine(out);
    } else if (!in.AtEnd()) {
      in.ReadLine(copy);
      EndLine(out);
    }
    position = {};
    reporter.Report(in.bytes_looked_at());
  }
  if (in.RunEndsHere()) return position;

  // Ctrl-Z padding behind the end mark may go; anything else would be lost by the rewrite.
  if (!in.OnlyEndMarksRemain()) throw EDataAfterEndOfFile();
  return {.ended = true};
}

RunOutline::RunOutline(const char* begin, const char* end) {
  const LineEndCount count = CountLineEnds(begin, end);
  odd_line_ends_ = count.line_ends % 2 == 1;
  reaches_end_mark_ = count.reaches_end_mark;
  const char* const line = LastLineStart(begin, end);
  GroupCodeClassifier code;
  code.Feed(line, static_cast<std::size_t>(std::find_if(line, end, [](char c) { return c == '\r' || c == '\n'; }) - line));
  last_line_code_ = code.Result();
}

PairPosition RunOutline::After(PairPosition start) const {
  if (start.ended || reaches_end_mark_) return {.ended = true};
  if (start.at_value == odd_line_ends_) return {};
  return {.at_value = true, .code = last_line_code_};
}

void ConvertStream(ByteSource& input, std::uint64_t input_size, ByteSink& output,
                   const ConversionOptions& options, const ProgressCallback& progress,
                   ConversionReport* report, std::size_t buffer_size, unsigned threads) {
  ConversionReport changes;
  const std::size_t block_size = std::max<std::size_t>(buffer_size, 1);
  const unsigned converters = ConvertersFor(threads);
  // A small input is not worth the threads: it would make one or two blocks.
  const bool small = input_size != 0 && input_size / 2 < block_size;
  if (converters == 0 || small) {
    InputReader in(input, block_size);
    OutputBuffer out(output, block_size);
    ProgressReporter reporter(input_size, progress);
    ConvertRun(in, out, reporter, options, PairPosition{}, changes);
    out.Flush();
  } else {
    ConvertInParallel(input, input_size, output, options, progress, changes, block_size, converters);
  }
  if (report != nullptr) *report = changes;
}

}  // namespace kalvoro
