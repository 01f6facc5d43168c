#pragma once

namespace kalvoro {

// Which line ends a file uses, decided by its first line end: a lone LF ends lines only in
// a file whose first line end is one; in a file of CR LF or lone CR line ends it is an
// ordinary character, so that a stray LF inside a text value does not shift every later pair.
enum class LineEnds { kUndecided, kCrAndLf, kCrOnly };

// The rule above: until a CR is known to be the file's first line end, a lone LF ends a line.
constexpr bool LoneLfEndsLines(LineEnds line_ends) { return line_ends != LineEnds::kCrOnly; }

// The end mark (Ctrl-Z): nothing after it is part of the drawing.
inline constexpr unsigned char kEndMark = 26;

// The bytes that stop a line: its line end, or the end mark.
constexpr bool IsLineStop(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return byte == '\r' || byte == '\n' || byte == kEndMark;
}

}  // namespace kalvoro
