#include <utility>

#include "color_rewriter.h"
#include "drawing_inspector.h"
#include "group_code.h"
#include "input_reader.h"
#include "kalvoro/stream.h"
#include "output_buffer.h"
#include "progress.h"
#include "short_value.h"
#include "text_converter.h"

namespace kalvoro {
namespace {

void EndLine(OutputBuffer& out) { out.Append("\r\n", 2); }

// Notes where a value's characters without an equivalent were.
void NoteUnmappable(std::uint64_t count, std::uint64_t line, ConversionReport& report) {
  if (count == 0) return;
  report.unmappable_characters += count;
  if (report.unmappable_lines.size() < kMaxUnmappableLines) report.unmappable_lines.push_back(line);
}

}  // namespace

void ConvertStream(ByteSource& input, std::uint64_t input_size, ByteSink& output,
                   const ConversionOptions& options, const ProgressCallback& progress,
                   ConversionReport* report, std::size_t buffer_size) {
  InputReader in(input, buffer_size);
  OutputBuffer out(output, buffer_size);
  ProgressReporter reporter(input_size, progress);
  TextConverter text(options.code_page_direction);
  TextConverter name(options.code_page_direction, false);
  ColorRewriter color(options.color_direction);
  DrawingInspector inspector(options.code_page ? &UnmappableCodes(options.code_page_direction) : nullptr);
  const std::string_view target_code_page = TargetCodePageName(options.code_page_direction);
  const bool rewrites_header = options.code_page && !options.keep_header;
  ConversionReport changes;

  const auto copy = [&out](const char* data, std::size_t size) { out.AppendPadded(data, size); };

  // What crosses from one pair to the next: the line count, and which header variable the
  // previous pair named.
  std::uint64_t line = 0;
  HeaderVariable variable = HeaderVariable::kNone;

  // The lines are taken in pairs: a group code line and the value line after it.
  while (!in.AtEnd()) {
    GroupCodeClassifier code;
    in.ReadLine([&](const char* data, std::size_t size) {
      code.Feed(data, size);
      out.AppendPadded(data, size);
    });
    EndLine(out);
    ++line;

    const GroupCode kind = code.Result();
    const HeaderVariable value_of = variable;
    variable = HeaderVariable::kNone;
    const bool is_text = kind == GroupCode::kText ||
                         (options.all_text && (kind == GroupCode::kTextChunk || kind == GroupCode::kName));
    if (kind == GroupCode::kVariableName && !in.AtEnd()) {
      ShortValue value;
      in.ReadLine([&](const char* data, std::size_t size) {
        value.Feed(data, size);
        copy(data, size);
      });
      variable = IdentifyHeaderVariable(value.Trimmed());
    } else if (value_of == HeaderVariable::kCodePage && kind == GroupCode::kTextChunk && !in.AtEnd()) {
      ShortValue value;
      in.ReadLine([&](const char* data, std::size_t size) {
        value.Feed(data, size);
        if (!rewrites_header) copy(data, size);
      });
      inspector.NoteCodePage(value.Trimmed());
      if (rewrites_header) {
        out.Append(target_code_page.data(), target_code_page.size());
        changes.header_updated = !value.Is(target_code_page);
      }
    } else if (is_text && (options.code_page || !in.AtEnd())) {
      ShortValue version;
      TextConverter& converter = kind == GroupCode::kName ? name : text;
      in.ReadLine([&](const char* data, std::size_t size) {
        if (value_of == HeaderVariable::kVersion) version.Feed(data, size);
        inspector.Feed(data, size);
        if (options.code_page) {
          converter.Feed(data, size, out);
        } else {
          copy(data, size);
        }
      });
      if (options.code_page && converter.Finish(out)) ++changes.texts_changed;
      NoteUnmappable(inspector.EndValue() + converter.TakeUnmappableCodes(), line + 1, changes);
      // A drawing of 2007 or later is left as it is, so the rest of it need not be read.
      if (value_of == HeaderVariable::kVersion && inspector.NoteVersion(version.Trimmed())) break;
    } else if (kind == GroupCode::kColor && options.color) {
      in.ReadLine([&](const char* data, std::size_t size) { color.Feed(data, size, out); });
      const ColorRewriter::Outcome outcome = color.Finish(out);
      if (outcome == ColorRewriter::Outcome::kTranslated) ++changes.colors_changed;
      if (outcome == ColorRewriter::Outcome::kReformatted) ++changes.values_reformatted;
    } else if (!in.AtEnd()) {
      in.ReadLine(copy);
    } else {
      reporter.Report(in.bytes_looked_at());
      continue;
    }
    EndLine(out);
    ++line;
    reporter.Report(in.bytes_looked_at());
  }

  changes.control_codes_resolved = text.control_codes_resolved();
  inspector.Judge(options, changes);
  // Ctrl-Z padding behind the end mark may go; anything else would be lost by the rewrite.
  if (changes.verdict == Verdict::kConverted && !in.OnlyEndMarksRemain()) throw EDataAfterEndOfFile();
  out.Flush();
  if (report != nullptr) *report = std::move(changes);
}

}  // namespace kalvoro
