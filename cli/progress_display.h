#pragma once

#include <string>

#include "kalvoro/convert.h"
#include "options.h"

namespace kalvoro::cli {

// Shows the engine's percentages on stderr: a bar on a terminal, one number a line for
// other programs, or nothing.
class ProgressDisplay {
 public:
  explicit ProgressDisplay(ProgressStyle style) : style_(style) {}

  bool shows_progress() const { return style_ != ProgressStyle::kNone; }

  // Shows that `label` is `percent` done.
  void Show(const std::string& label, int percent);

  // Clears a bar that is still shown.
  void Finish();

 private:
  ProgressStyle style_;
  bool bar_shown_ = false;
};

ProgressStyle ChooseProgressStyle(const Options& options);

}  // namespace kalvoro::cli
