#include "progress_display.h"

#include <cstdio>

#include "terminal.h"

namespace kalvoro::cli {
namespace {

constexpr int kBarWidth = 30;

}  // namespace

ProgressStyle ChooseProgressStyle(const Options& options) {
  if (options.quiet) return ProgressStyle::kNone;
  if (options.numeric_progress) return ProgressStyle::kNumeric;
  return StandardErrorIsTerminal() ? ProgressStyle::kBar : ProgressStyle::kNone;
}

void ProgressDisplay::Show(const std::string& label, int percent) {
  if (style_ == ProgressStyle::kNone) return;
  if (style_ == ProgressStyle::kNumeric) {
    std::fprintf(stderr, "%d\n", percent);
    return;
  }
  const int filled = percent * kBarWidth / 100;
  std::fprintf(stderr, "\r[%.*s%*s] %3d%% %s", filled, "##############################",
               kBarWidth - filled, "", percent, label.c_str());
  std::fflush(stderr);
  bar_shown_ = true;
}

void ProgressDisplay::Finish() {
  if (!bar_shown_) return;
  ClearStandardErrorLine();
  std::fflush(stderr);
  bar_shown_ = false;
}

}  // namespace kalvoro::cli
