/*
 * Turns the outcomes of a run into the text the user reads: a word for an outcome, a line for a
 * failure and a closing summary. RunSummary counts as Add is called, and Line or RestoreLine then
 * formats the counts, so the outcomes have to be added first.
 */
#include "file_outcome.h"

#include "plain_words.h"
#include "shell_quote.h"

namespace kalvoro::cli {

const char* OutcomeWord(FileOutcome::Kind kind) {
  switch (kind) {
    case FileOutcome::Kind::kLeftUnchanged: return "left unchanged";
    case FileOutcome::Kind::kFailed: return "failed";
    case FileOutcome::Kind::kRestored: return "restored";
    // Leaves the switch for the return below it. With no default, compilers can warn when a new
    // Kind has no case here.
    case FileOutcome::Kind::kConverted: break;
  }
  return "converted";
}

// The drawing comes first, then the other file if there is one, then the message. Each is quoted
// on its own, which leaves the colons between them as separators.
std::string FailureLine(const std::string& path, const Failure& failure) {
  std::string line = "kalvoro-cli: " + QuoteForTerminal(path) + ": ";
  if (!failure.other_file.empty()) line += QuoteForTerminal(failure.other_file) + ": ";
  return line + QuoteForTerminal(ExplainedMessage(failure.error_code, failure.message)) + "\n";
}

void RunSummary::Add(const FileOutcome& outcome) {
  switch (outcome.kind) {
    case FileOutcome::Kind::kConverted: ++converted_; break;
    case FileOutcome::Kind::kLeftUnchanged: ++left_unchanged_; break;
    case FileOutcome::Kind::kFailed: ++failed_; break;
    case FileOutcome::Kind::kRestored: ++restored_; break;
  }
  // A drawing left unchanged reports what a conversion would have done; nothing was.
  if (outcome.kind != FileOutcome::Kind::kConverted) return;
  texts_changed_ += outcome.report.texts_changed;
  colors_changed_ += outcome.report.colors_changed;
  unmappable_characters_ += outcome.report.unmappable_characters;
}

namespace {

std::string SummaryStart(bool dry_run) { return dry_run ? "Summary (dry run, nothing written): " : "Summary: "; }

}  // namespace

std::string RunSummary::Line(bool dry_run) const {
  return SummaryStart(dry_run) + std::to_string(converted_) +
         " converted, " + std::to_string(left_unchanged_) + " left unchanged, " + std::to_string(failed_) +
         " failed; changed " + std::to_string(texts_changed_) + " text values and " +
         std::to_string(colors_changed_) + " colour values, " + std::to_string(unmappable_characters_) +
         " characters became spaces\n";
}

std::string RunSummary::RestoreLine(bool dry_run) const {
  // Left unchanged is worded here as "without a backup", so a restore run should use that outcome
  // for nothing else. The converted count is not shown.
  return SummaryStart(dry_run) + std::to_string(restored_) + " restored, " + std::to_string(left_unchanged_) +
         " without a backup, " + std::to_string(failed_) + " failed\n";
}

}  // namespace kalvoro::cli
