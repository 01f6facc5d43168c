#pragma once

#include "group_code.h"
#include "input_reader.h"
#include "kalvoro/convert.h"
#include "output_buffer.h"
#include "progress.h"

namespace kalvoro {

// Where a run of whole lines begins among the pairs of group code line and value line;
// the pass of a run needs nothing else from the lines before it.
struct PairPosition {
  bool at_value = false;               // the run begins with a value line
  GroupCode code = GroupCode::kOther;  // the group code of that value line
  bool ended = false;                  // an end mark came before the run

  friend bool operator==(const PairPosition&, const PairPosition&) = default;
};

// Converts the lines that `in` reads from `start` on, reports progress after each pair and
// adds what changed to `changes`; returns where the next run begins. When the input goes
// on after the run, a pair cut by its end is left to the next run. Throws
// EDataAfterEndOfFile when anything but end marks follows the first end mark.
PairPosition ConvertRun(InputReader& in, OutputBuffer& out, ProgressReporter& reporter,
                        const ConversionOptions& options, PairPosition start, ConversionReport& changes);

// Where the run [begin, end) of whole lines, which is not the input's last, leaves the
// pairs when it begins at `start`; found from its line ends and its last line alone.
class RunOutline {
 public:
  RunOutline(const char* begin, const char* end);
  PairPosition After(PairPosition start) const;

 private:
  bool odd_line_ends_;
  bool reaches_end_mark_;
  GroupCode last_line_code_;  // the last line read as a group code line
};

}  // namespace kalvoro
