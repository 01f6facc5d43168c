#include "block_boundary.h"

#include "input_reader.h"
#include "line_ends.h"
#include "short_value.h"

namespace kalvoro {

std::size_t BlockBoundary::Cut(const char* begin, const char* end) {
  // Most blocks end in short lines; one inside a long line is ruled out by the fast forward
  // search before the backward look for the last line end. No CR or LF comes before the
  // first stop, so the file's line ends, while undecided, are looked for from there.
  const char* const first_stop = FindLineStop(begin, end);
  if (first_stop == end) return 0;
  if (line_ends_ == LineEnds::kUndecided) line_ends_ = FirstLineEnd(first_stop, end);
  return LastLineCut(begin, end, line_ends_);
}

BlockOutline::BlockOutline(const char* begin, const char* end, LineEnds line_ends) {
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
    last_[i] = {code.Result(), NamedByValue(GroupCode::kVariableName, value.Trimmed()),
                NamedByValue(GroupCode::kStructure, value.Trimmed())};
    rest = line.begin;
  }
}

PairPosition BlockOutline::After(PairPosition start) const {
  if (start.ended || reaches_end_mark_) return {.ended = true};
  if (lines_ == 0) return start;
  // Line i of the run is a value line when i + (start at a value) is odd.
  const std::uint64_t shift = start.at_value ? 1 : 0;
  if ((lines_ + shift) % 2 == 0) return {.variable = NamedBefore(lines_, start)};
  return {.at_value = true, .code = Line(lines_ - 1).code, .variable = NamedBefore(lines_ - 1, start)};
}

// The pair before group code line `line` names a header variable when its own group code
// is 9, and a section when it is 0/SECTION.
HeaderVariable BlockOutline::NamedBefore(std::uint64_t line, PairPosition start) const {
  if (line >= 2) return Line(line - 1).NamedAfter(Line(line - 2).code);
  if (line == 1) return Line(0).NamedAfter(start.code);
  return start.variable;
}

}  // namespace kalvoro
