/*
 * Draws batch progress on stderr in the style picked from the options and the terminal. The
 * constructor sums the file sizes, so that Show can turn the percentage of one file into that of
 * the batch. FileDone and Finish take a drawn bar away before other text is written.
 */
#include "progress_display.h"

#include <cstdio>

#include "terminal.h"

namespace kalvoro::cli {
namespace {

// The literal of # signs in Show must hold at least this many characters.
constexpr int kBarWidth = 30;

}  // namespace

ProgressStyle ChooseProgressStyle(const Options& options) {
  // An explicit --numeric-progress feeds another program, which -q must not starve.
  if (options.numeric_progress) return ProgressStyle::kNumeric;
  if (options.quiet) return ProgressStyle::kNone;
  return StandardErrorIsTerminal() ? ProgressStyle::kBar : ProgressStyle::kNone;
}

ProgressDisplay::ProgressDisplay(ProgressStyle style, std::vector<std::string> labels,
                                 std::vector<std::uint64_t> sizes)
    : style_(style), labels_(std::move(labels)), sizes_(std::move(sizes)) {
  // Each file gets the total before its own size is added: sizes 100 and 300 give 0 and 100, and a
  // total of 400.
  for (const std::uint64_t size : sizes_) {
    bytes_before_.push_back(total_bytes_);
    total_bytes_ += size;
  }
}

void ProgressDisplay::Show(std::size_t index, int percent) {
  if (style_ == ProgressStyle::kNone) return;
  if (style_ == ProgressStyle::kNumeric) {
    // Whole percentages of the batch's bytes, never going back, so a gauge fed by them
    // moves steadily over the files.
    const int batch_percent =
        total_bytes_ == 0 ? percent
                          : static_cast<int>((bytes_before_[index] * 100 + sizes_[index] * static_cast<unsigned>(percent)) /
                                             total_bytes_);
    // With sizes 100 and 300, the second file at 50 percent gives (10000 + 15000) / 400 = 62. Only
    // a higher number is printed; the start at -1 lets 0 through.
    if (batch_percent > last_batch_percent_) {
      last_batch_percent_ = batch_percent;
      std::fprintf(stderr, "%d\n", batch_percent);
    }
    return;
  }
  // 50 percent gives 15 signs and 15 spaces of padding.
  const int filled = percent * kBarWidth / 100;
  std::fprintf(stderr, "\r[%.*s%*s] %3d%% %s", filled, "##############################",
               kBarWidth - filled, "", percent, labels_[index].c_str());
  if (labels_.size() > 1) std::fprintf(stderr, " (file %zu of %zu)", index + 1, labels_.size());
  std::fflush(stderr);
  bar_shown_ = true;
}

void ProgressDisplay::FileDone(std::size_t index) {
  // A failed file counts in full too, so the batch moves on; a single file prints no 100 here.
  if (style_ == ProgressStyle::kNumeric && labels_.size() > 1) Show(index, 100);
  Finish();
}

void ProgressDisplay::Finish() {
  if (!bar_shown_) return;
  ClearStandardErrorLine();
  std::fflush(stderr);
  bar_shown_ = false;
}

}  // namespace kalvoro::cli
