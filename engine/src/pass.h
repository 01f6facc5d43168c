#pragma once

#include <cstdint>
#include <vector>

#include "carried_votes.h"
#include "drawing_check.h"
#include "group_code.h"
#include "input_reader.h"
#include "kalvoro/convert.h"
#include "output_buffer.h"
#include "progress.h"

namespace kalvoro {

// Where a run of whole lines begins among the pairs of group code line and value line;
// with the file's line ends, the pass of a run needs nothing else from the lines before it.
struct PairPosition {
  bool at_value = false;               // the run begins with a value line
  GroupCode code = GroupCode::kOther;  // the group code of that value line
  // At a value line, the header variable whose value it is; at a group code line, the one
  // that the pair before it named.
  HeaderVariable variable = HeaderVariable::kNone;
  bool ended = false;  // the pass was over before the run: an end mark came, or the header judged the drawing

  friend bool operator==(const PairPosition&, const PairPosition&) = default;
};

// What the pass found in one run of lines besides its output.
struct RunReport {
  ConversionReport changes;   // the counts; unmappable lines numbered from the run's first line
  DrawingCheck check;         // what the run's header and texts say about the drawing
  std::uint64_t lines = 0;    // the lines the run wrote
  bool judged = false;        // the header decided the verdict: nothing after the run counts
  bool data_after_end = false;  // something other than end marks follows the end mark
  std::uint64_t offset = 0;     // of the run's first byte in the input
  std::vector<Vote> votes;      // of its texts beyond ASCII, when the run records them
};

// Converts the lines that `in` reads from `start` on as `plan` says, reports progress after
// each pair and notes what it found in `report`; returns where the next run begins. When
// the input goes on after the run, a pair cut by its end is left to the next run.
PairPosition ConvertRun(InputReader& in, OutputBuffer& out, ProgressReporter& reporter,
                        const ConversionOptions& options, const DrawingPlan& plan, VoteCarry votes,
                        PairPosition start, RunReport& report);

// Adds up the reports of a pass's runs, taken in input order, into the pass's report.
class PassTotals {
 public:
  void Add(const RunReport& run);

  // True once a run's header decided the verdict; later runs are not to be added.
  bool judged() const { return judged_; }

  // What the runs found out about the drawing.
  const DrawingCheck& check() const { return check_; }

  // The votes that the runs recorded.
  const CarriedVotes& votes() const { return votes_; }

  // The counts of the pass. Throws EDataAfterEndOfFile for an input that holds more than
  // end marks after its end mark, which the rewrite would lose.
  ConversionReport Finish();

 private:
  ConversionReport changes_;
  DrawingCheck check_;
  CarriedVotes votes_;
  std::uint64_t lines_ = 0;
  bool judged_ = false;
  bool data_after_end_ = false;
};

}  // namespace kalvoro
