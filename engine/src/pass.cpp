#include "pass.h"

#include <algorithm>
#include <utility>

#include "color_rewriter.h"
#include "kalvoro/error.h"
#include "line_ends.h"
#include "short_value.h"
#include "text_converter.h"

namespace kalvoro {
namespace {

const ByteTable* UnmappableFor(const ConversionOptions& options) {
  return options.code_page ? &UnmappableCodes(options.code_page_direction) : nullptr;
}

// One run of the pass: the lines taken in pairs of a group code line and the value line
// after it, each value rewritten as its group code asks.
class Run {
 public:
  Run(InputReader& in, OutputBuffer& out, ProgressReporter& reporter, const ConversionOptions& options,
      RunReport& report)
      : options_(options),
        in_(in),
        out_(out),
        reporter_(reporter),
        report_(report),
        text_(options.code_page_direction),
        name_(options.code_page_direction, false),
        color_(options.color_direction),
        target_code_page_(TargetCodePageName(options.code_page_direction)),
        rewrites_header_(options.code_page && !options.keep_header) {}

  PairPosition From(PairPosition position) {
    while (!position.ended) {
      if (!position.at_value) {
        if (in_.AtEnd()) break;
        position = ReadCodeLine(position.variable);
      }
      if (in_.RunEndsHere()) return Leave(position);
      HeaderVariable named = HeaderVariable::kNone;
      if (!ConvertValue(position, named)) {
        report_.judged = true;
        return Leave({.ended = true});
      }
      position = {.variable = named};
      reporter_.Report(in_.bytes_looked_at());
    }
    if (in_.RunEndsHere()) return Leave(position);
    // Ctrl-Z padding behind the end mark may go; anything else would be lost by the rewrite.
    report_.data_after_end = !in_.OnlyEndMarksRemain();
    return Leave({.ended = true});
  }

 private:
  PairPosition Leave(PairPosition next) {
    report_.changes.control_codes_resolved = text_.control_codes_resolved();
    report_.lines = line_;
    return next;
  }

  PairPosition ReadCodeLine(HeaderVariable named_before) {
    GroupCodeClassifier code;
    in_.ReadLine([&](const char* data, std::size_t size) {
      code.Feed(data, size);
      out_.AppendPadded(data, size);
    });
    EndLine();
    return {.at_value = true, .code = code.Result(), .variable = named_before};
  }

  // Converts the value of `pair` and sets `named` to the header variable it names, if any;
  // false when the value is the $ACADVER of a drawing of 2007 or later, which is left as it
  // is, so the rest of it need not be read.
  bool ConvertValue(const PairPosition& pair, HeaderVariable& named) {
    const GroupCode kind = pair.code;
    const bool is_text = kind == GroupCode::kText ||
                         (options_.all_text && (kind == GroupCode::kTextChunk || kind == GroupCode::kName));
    if (kind == GroupCode::kVariableName && !in_.AtEnd()) {
      named = ReadVariableName();
    } else if (pair.variable == HeaderVariable::kCodePage && kind == GroupCode::kTextChunk && !in_.AtEnd()) {
      ReadCodePage();
    } else if (is_text && (options_.code_page || !in_.AtEnd())) {
      return ReadText(kind == GroupCode::kName ? name_ : text_, pair.variable == HeaderVariable::kVersion);
    } else if (kind == GroupCode::kColor && options_.color) {
      ReadColor();
    } else if (!in_.AtEnd()) {
      in_.ReadLine([this](const char* data, std::size_t size) { out_.AppendPadded(data, size); });
      EndLine();
    }
    return true;
  }

  void EndLine() {
    out_.Append("\r\n", 2);
    ++line_;
  }

  HeaderVariable ReadVariableName() {
    ShortValue value;
    in_.ReadLine([&](const char* data, std::size_t size) {
      value.Feed(data, size);
      out_.AppendPadded(data, size);
    });
    EndLine();
    return IdentifyHeaderVariable(value.Trimmed());
  }

  // The value of $DWGCODEPAGE, which names the target code page after a conversion.
  void ReadCodePage() {
    ShortValue value;
    in_.ReadLine([&](const char* data, std::size_t size) {
      value.Feed(data, size);
      if (!rewrites_header_) out_.AppendPadded(data, size);
    });
    report_.check.NoteCodePage(value.Trimmed());
    if (rewrites_header_) {
      out_.Append(target_code_page_.data(), target_code_page_.size());
      // A drawing may name its code page more than once; any rewritten name counts.
      report_.changes.header_updated = report_.changes.header_updated || !value.Is(target_code_page_);
    }
    EndLine();
  }

  bool ReadText(TextConverter& converter, bool is_version) {
    ShortValue version;
    DrawingCheck& check = report_.check;
    in_.ReadLine([&](const char* data, std::size_t size) {
      if (is_version) version.Feed(data, size);
      check.Feed(data, size);
      if (options_.code_page) {
        converter.Feed(data, size, out_);
      } else {
        out_.AppendPadded(data, size);
      }
    });
    if (options_.code_page && converter.Finish(out_)) ++report_.changes.texts_changed;
    EndLine();
    NoteUnmappable(check.EndValue() + converter.TakeUnmappableCodes());
    return !(is_version && check.NoteVersion(version.Trimmed()));
  }

  void ReadColor() {
    in_.ReadLine([this](const char* data, std::size_t size) { color_.Feed(data, size, out_); });
    const ColorRewriter::Outcome outcome = color_.Finish(out_);
    if (outcome == ColorRewriter::Outcome::kTranslated) ++report_.changes.colors_changed;
    if (outcome == ColorRewriter::Outcome::kReformatted) ++report_.changes.values_reformatted;
    EndLine();
  }

  // Notes where the characters without an equivalent of the value just written were.
  void NoteUnmappable(std::uint64_t count) {
    if (count == 0) return;
    ConversionReport& changes = report_.changes;
    changes.unmappable_characters += count;
    if (changes.unmappable_lines.size() < kMaxUnmappableLines) changes.unmappable_lines.push_back(line_);
  }

  const ConversionOptions& options_;
  InputReader& in_;
  OutputBuffer& out_;
  ProgressReporter& reporter_;
  RunReport& report_;
  TextConverter text_;
  TextConverter name_;
  ColorRewriter color_;
  const std::string_view target_code_page_;
  const bool rewrites_header_;
  std::uint64_t line_ = 0;  // the lines of the run written so far
};

}  // namespace

RunReport::RunReport(const ConversionOptions& options) : check(UnmappableFor(options)) {}

PairPosition ConvertRun(InputReader& in, OutputBuffer& out, ProgressReporter& reporter,
                        const ConversionOptions& options, PairPosition start, RunReport& report) {
  return Run(in, out, reporter, options, report).From(start);
}

PassTotals::PassTotals(const ConversionOptions& options) : options_(options), check_(UnmappableFor(options)) {}

void PassTotals::Add(const RunReport& run) {
  const ConversionReport& part = run.changes;
  changes_.texts_changed += part.texts_changed;
  changes_.colors_changed += part.colors_changed;
  changes_.values_reformatted += part.values_reformatted;
  changes_.unmappable_characters += part.unmappable_characters;
  changes_.control_codes_resolved += part.control_codes_resolved;
  changes_.header_updated = changes_.header_updated || part.header_updated;
  for (const std::uint64_t line : part.unmappable_lines) {
    if (changes_.unmappable_lines.size() == kMaxUnmappableLines) break;
    changes_.unmappable_lines.push_back(lines_ + line);
  }
  check_.Add(run.check);
  lines_ += run.lines;
  judged_ = judged_ || run.judged;
  data_after_end_ = data_after_end_ || run.data_after_end;
}

ConversionReport PassTotals::Finish() {
  check_.Judge(options_, changes_);
  if (changes_.verdict == Verdict::kConverted && data_after_end_) throw EDataAfterEndOfFile();
  return std::move(changes_);
}

RunOutline::RunOutline(const char* begin, const char* end, LineEnds line_ends) {
  const LineEndCount count = CountLineEnds(begin, end, line_ends);
  lines_ = count.line_ends;
  reaches_end_mark_ = count.reaches_end_mark;
  if (reaches_end_mark_) return;
  const char* rest = end;
  for (std::size_t i = 0; i < last_.size() && i < lines_; ++i) {
    const LineSpan line = LastLine(begin, rest, line_ends);
    const auto size = static_cast<std::size_t>(line.end - line.begin);
    GroupCodeClassifier code;
    code.Feed(line.begin, size);
    ShortValue value;
    value.Feed(line.begin, size);
    last_[i] = {code.Result(), IdentifyHeaderVariable(value.Trimmed())};
    rest = line.begin;
  }
}

PairPosition RunOutline::After(PairPosition start) const {
  if (start.ended || reaches_end_mark_) return {.ended = true};
  if (lines_ == 0) return start;
  // Line i of the run is a value line when i + (start at a value) is odd.
  const std::uint64_t shift = start.at_value ? 1 : 0;
  if ((lines_ + shift) % 2 == 0) return {.variable = NamedBefore(lines_, start)};
  return {.at_value = true, .code = Line(lines_ - 1).code, .variable = NamedBefore(lines_ - 1, start)};
}

// The pair before group code line `line` names a header variable when its own group code is 9.
HeaderVariable RunOutline::NamedBefore(std::uint64_t line, PairPosition start) const {
  if (line >= 2) return Line(line - 2).code == GroupCode::kVariableName ? Line(line - 1).variable : HeaderVariable::kNone;
  if (line == 1) return start.code == GroupCode::kVariableName ? Line(0).variable : HeaderVariable::kNone;
  return start.variable;
}

}  // namespace kalvoro
