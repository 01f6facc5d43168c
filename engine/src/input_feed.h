#pragma once

#include <span>

namespace kalvoro {

// Hands a run of input over in pieces, each readable kCopyPadding bytes past its end.
class InputFeed {
 public:
  virtual ~InputFeed() = default;

  // The next piece, empty once the run of input is over; the previous piece may then go.
  virtual std::span<const char> Next() = 0;

  // Whether more input follows the run once it is over: the pass then leaves a pair cut
  // by the end of the run to the next run, and the byte after a lone CR at the end is
  // one that was looked at and is no LF.
  virtual bool InputGoesOn() const { return false; }
};

}  // namespace kalvoro
