#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "group_code.h"
#include "line_end_style.h"
#include "pass.h"

namespace kalvoro {

// Where the pass of a block [begin, end) of whole lines, which is not the input's last, leaves
// the pairs when it begins at `start`; found from its line ends and its last three lines alone.
class BlockOutline {
 public:
  BlockOutline(const char* begin, const char* end, LineEnds line_ends);
  PairPosition After(PairPosition start) const;

 private:
  // A line as the pass would read it: as a group code line, and as the value of a group
  // code 9 or 0 that names what the next value is.
  struct LineReading {
    GroupCode code = GroupCode::kOther;
    HeaderVariable as_variable_name = HeaderVariable::kNone;
    HeaderVariable as_structure = HeaderVariable::kNone;

    HeaderVariable NamedAfter(GroupCode value_code) const {
      if (value_code == GroupCode::kVariableName) return as_variable_name;
      return value_code == GroupCode::kStructure ? as_structure : HeaderVariable::kNone;
    }
  };

  // The variable pending at the group code line `line` (counted from the block's first).
  HeaderVariable NamedBefore(std::uint64_t line, PairPosition start) const;
  const LineReading& Line(std::uint64_t line) const { return last_[lines_ - 1 - line]; }

  std::uint64_t lines_;
  bool reaches_end_mark_;
  std::array<LineReading, 3> last_{};  // the last line first
};

// Cuts the input into blocks of whole lines for the pass, as the reader meets it: after a
// block's last line end, never between a CR and its LF, and in a file whose first line end
// is a CR never at a lone LF, which is an ordinary character there.
class BlockBoundary {
 public:
  // The bytes of [begin, end) before the last place to cut, 0 when there is none; learns
  // the file's line ends from the first block that has one. `end` stays readable
  // kCopyPadding bytes past.
  std::size_t Cut(const char* begin, const char* end);

  // The file's line ends, as far as the blocks cut so far tell.
  LineEnds line_ends() const { return line_ends_; }

 private:
  LineEnds line_ends_ = LineEnds::kUndecided;
};

}  // namespace kalvoro
