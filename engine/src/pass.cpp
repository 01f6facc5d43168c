#include <utility>

#include "color_rewriter.h"
#include "drawing_check.h"
#include "group_code.h"
#include "input_reader.h"
#include "kalvoro/stream.h"
#include "output_buffer.h"
#include "progress.h"
#include "short_value.h"
#include "text_converter.h"

namespace kalvoro {
namespace {

// One pass over a drawing: the lines taken in pairs of a group code line and the value line
// after it, each value rewritten as its group code asks.
class Pass {
 public:
  Pass(ByteSource& input, std::uint64_t input_size, ByteSink& output, const ConversionOptions& options,
       const ProgressCallback& progress, std::size_t buffer_size)
      : options_(options),
        in_(input, buffer_size),
        out_(output, buffer_size),
        reporter_(input_size, progress),
        text_(options.code_page_direction),
        name_(options.code_page_direction, false),
        color_(options.color_direction),
        check_(options.code_page ? &UnmappableCodes(options.code_page_direction) : nullptr),
        target_code_page_(TargetCodePageName(options.code_page_direction)),
        rewrites_header_(options.code_page && !options.keep_header) {}

  ConversionReport Run() {
    while (!in_.AtEnd()) {
      if (!ConvertPair()) break;
    }
    changes_.control_codes_resolved = text_.control_codes_resolved();
    check_.Judge(options_, changes_);
    // Ctrl-Z padding behind the end mark may go; anything else would be lost by the rewrite.
    if (changes_.verdict == Verdict::kConverted && !in_.OnlyEndMarksRemain()) throw EDataAfterEndOfFile();
    out_.Flush();
    return std::move(changes_);
  }

 private:
  // False when the drawing turned out to be one that is left as it is.
  bool ConvertPair() {
    GroupCodeClassifier code;
    in_.ReadLine([&](const char* data, std::size_t size) {
      code.Feed(data, size);
      out_.AppendPadded(data, size);
    });
    EndLine();

    const GroupCode kind = code.Result();
    const HeaderVariable value_of = variable_;
    variable_ = HeaderVariable::kNone;
    const bool is_text = kind == GroupCode::kText ||
                         (options_.all_text && (kind == GroupCode::kTextChunk || kind == GroupCode::kName));
    if (kind == GroupCode::kVariableName && !in_.AtEnd()) {
      ReadVariableName();
    } else if (value_of == HeaderVariable::kCodePage && kind == GroupCode::kTextChunk && !in_.AtEnd()) {
      ReadCodePage();
    } else if (is_text && (options_.code_page || !in_.AtEnd())) {
      if (!ReadText(kind == GroupCode::kName ? name_ : text_, value_of == HeaderVariable::kVersion)) return false;
    } else if (kind == GroupCode::kColor && options_.color) {
      ReadColor();
    } else if (!in_.AtEnd()) {
      in_.ReadLine([this](const char* data, std::size_t size) { out_.AppendPadded(data, size); });
      EndLine();
    }
    reporter_.Report(in_.bytes_looked_at());
    return true;
  }

  void EndLine() {
    out_.Append("\r\n", 2);
    ++line_;
  }

  void ReadVariableName() {
    ShortValue value;
    in_.ReadLine([&](const char* data, std::size_t size) {
      value.Feed(data, size);
      out_.AppendPadded(data, size);
    });
    EndLine();
    variable_ = IdentifyHeaderVariable(value.Trimmed());
  }

  // The value of $DWGCODEPAGE, which names the target code page after a conversion.
  void ReadCodePage() {
    ShortValue value;
    in_.ReadLine([&](const char* data, std::size_t size) {
      value.Feed(data, size);
      if (!rewrites_header_) out_.AppendPadded(data, size);
    });
    check_.NoteCodePage(value.Trimmed());
    if (rewrites_header_) {
      out_.Append(target_code_page_.data(), target_code_page_.size());
      changes_.header_updated = !value.Is(target_code_page_);
    }
    EndLine();
  }

  // False when the value is the $ACADVER of a drawing of 2007 or later, which is left as it
  // is, so the rest of it need not be read.
  bool ReadText(TextConverter& converter, bool is_version) {
    ShortValue version;
    in_.ReadLine([&](const char* data, std::size_t size) {
      if (is_version) version.Feed(data, size);
      check_.Feed(data, size);
      if (options_.code_page) {
        converter.Feed(data, size, out_);
      } else {
        out_.AppendPadded(data, size);
      }
    });
    if (options_.code_page && converter.Finish(out_)) ++changes_.texts_changed;
    EndLine();
    NoteUnmappable(check_.EndValue() + converter.TakeUnmappableCodes());
    return !(is_version && check_.NoteVersion(version.Trimmed()));
  }

  void ReadColor() {
    in_.ReadLine([this](const char* data, std::size_t size) { color_.Feed(data, size, out_); });
    const ColorRewriter::Outcome outcome = color_.Finish(out_);
    if (outcome == ColorRewriter::Outcome::kTranslated) ++changes_.colors_changed;
    if (outcome == ColorRewriter::Outcome::kReformatted) ++changes_.values_reformatted;
    EndLine();
  }

  // Notes where the characters without an equivalent of the value just written were.
  void NoteUnmappable(std::uint64_t count) {
    if (count == 0) return;
    changes_.unmappable_characters += count;
    if (changes_.unmappable_lines.size() < kMaxUnmappableLines) changes_.unmappable_lines.push_back(line_);
  }

  const ConversionOptions& options_;
  InputReader in_;
  OutputBuffer out_;
  ProgressReporter reporter_;
  TextConverter text_;
  TextConverter name_;
  ColorRewriter color_;
  DrawingCheck check_;
  const std::string_view target_code_page_;
  const bool rewrites_header_;
  ConversionReport changes_;
  // What crosses from one pair to the next besides the reader's line ends and the counts:
  // the number of lines written, and which header variable the previous pair named.
  std::uint64_t line_ = 0;
  HeaderVariable variable_ = HeaderVariable::kNone;
};

}  // namespace

void ConvertStream(ByteSource& input, std::uint64_t input_size, ByteSink& output,
                   const ConversionOptions& options, const ProgressCallback& progress,
                   ConversionReport* report, std::size_t buffer_size) {
  ConversionReport changes = Pass(input, input_size, output, options, progress, buffer_size).Run();
  if (report != nullptr) *report = std::move(changes);
}

}  // namespace kalvoro
