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

  // The callback for converting `label`; the display must outlive it.
  ProgressCallback For(const std::string& label);

  // Clears a bar that is still shown.
  void Finish();

 private:
  void Show(const std::string& label, int percent);

  ProgressStyle style_;
  bool bar_shown_ = false;
};

ProgressStyle ChooseProgressStyle(const Options& options);

}  // namespace kalvoro::cli
