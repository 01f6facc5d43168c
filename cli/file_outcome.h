#pragma once

#include <cstdint>
#include <string>

#include "kalvoro/convert.h"
#include "kalvoro/restore.h"

namespace kalvoro::cli {

// Why a file failed: the I/O error number (0 for other failures), the message, and the
// file the error is about when that is not the drawing itself (its backup, its folder).
struct Failure {
  int error_code = 0;
  std::string message;
  std::string other_file;
};

// How one file of a run ended, with what it changed and cost.
struct FileOutcome {
  enum class Kind { kConverted, kLeftUnchanged, kFailed, kRestored };

  std::string path;
  std::string output;  // with an output folder, the file written there (a left drawing's copy)
  Kind kind = Kind::kConverted;
  std::string reason;  // why it was left unchanged
  bool repeated = false;  // a later mention of a drawing that this run already converted
  Failure failure;
  ConversionReport report;
  RestoreReport restore;  // what a restore put back, from where
  std::uint64_t bytes = 0;
  double seconds = 0;
};

// The word for an outcome: "converted", "left unchanged", "failed" or "restored".
const char* OutcomeWord(FileOutcome::Kind kind);

// "kalvoro-cli: PATH: MESSAGE" with the other file named, on one line whatever the names hold.
std::string FailureLine(const std::string& path, const Failure& failure);

// Adds up the outcomes of a run for its summary line: the files by outcome, and what the
// converted ones changed.
class RunSummary {
 public:
  void Add(const FileOutcome& outcome);
  std::string Line(bool dry_run) const;
  // The summary of a run of --restore, which changes no text or colour.
  std::string RestoreLine(bool dry_run) const;

 private:
  std::uint64_t converted_ = 0, left_unchanged_ = 0, failed_ = 0, restored_ = 0;
  std::uint64_t texts_changed_ = 0, colors_changed_ = 0, unmappable_characters_ = 0;
};

}  // namespace kalvoro::cli
