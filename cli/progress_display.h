#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "kalvoro/convert.h"
#include "options.h"

namespace kalvoro::cli {

// Shows the progress of a batch on stderr: a bar on a terminal naming the file and its place
// in the batch, one percentage a line of the whole batch by bytes for other programs, or
// nothing.
class ProgressDisplay {
 public:
  // `labels` and `sizes` name the files of the batch, in order, as given, and their sizes.
  ProgressDisplay(ProgressStyle style, std::vector<std::string> labels, std::vector<std::uint64_t> sizes);

  bool shows_progress() const { return style_ != ProgressStyle::kNone; }

  // Shows that file `index` of the batch is `percent` done.
  void Show(std::size_t index, int percent);

  // File `index` has ended, converted or not; the batch is past it.
  void FileDone(std::size_t index);

  // Clears a bar that is still shown.
  void Finish();

 private:
  ProgressStyle style_;
  std::vector<std::string> labels_;
  std::vector<std::uint64_t> sizes_;
  std::vector<std::uint64_t> bytes_before_;  // the sizes of the files before each one
  std::uint64_t total_bytes_ = 0;
  int last_batch_percent_ = -1;
  bool bar_shown_ = false;
};

ProgressStyle ChooseProgressStyle(const Options& options);

}  // namespace kalvoro::cli
