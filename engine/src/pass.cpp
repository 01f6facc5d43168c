#include "color_rewriter.h"
#include "group_code.h"
#include "input_reader.h"
#include "kalvoro/stream.h"
#include "output_buffer.h"
#include "progress.h"
#include "text_converter.h"

namespace kalvoro {
namespace {

void EndLine(OutputBuffer& out) { out.Append("\r\n", 2); }

}  // namespace

void ConvertStream(ByteSource& input, std::uint64_t input_size, ByteSink& output,
                   const ConversionOptions& options, const ProgressCallback& progress,
                   ConversionReport* report, std::size_t buffer_size) {
  InputReader in(input, buffer_size);
  OutputBuffer out(output, buffer_size);
  ProgressReporter reporter(input_size, progress);
  TextConverter text(options.code_page_direction);
  ColorRewriter color(options.color_direction);
  ConversionReport changes;

  const auto copy = [&out](const char* data, std::size_t size) { out.AppendPadded(data, size); };

  // The lines are taken in pairs: a group code line and the value line after it.
  while (!in.AtEnd()) {
    GroupCodeClassifier code;
    in.ReadLine([&](const char* data, std::size_t size) {
      code.Feed(data, size);
      out.AppendPadded(data, size);
    });
    EndLine(out);

    const GroupCode kind = code.Result();
    if (kind == GroupCode::kText && options.code_page) {
      in.ReadLine([&](const char* data, std::size_t size) { text.Feed(data, size, out); });
      if (text.Finish(out)) ++changes.texts_changed;
      EndLine(out);
    } else if (kind == GroupCode::kColor && options.color) {
      in.ReadLine([&](const char* data, std::size_t size) { color.Feed(data, size, out); });
      if (color.Finish(out)) ++changes.colors_changed;
      EndLine(out);
    } else if (!in.AtEnd()) {
      in.ReadLine(copy);
      EndLine(out);
    }
    reporter.Report(in.bytes_looked_at());
  }

  // Ctrl-Z padding behind the end mark may go; anything else would be lost by the rewrite.
  if (!in.OnlyEndMarksRemain()) throw EDataAfterEndOfFile();
  out.Flush();
  if (report != nullptr) *report = changes;
}

}  // namespace kalvoro
