/*
 * Builds the phrases of the reports as strings and prints nothing itself. DescribeChanges ends
 * with the text of DescribeCheck, which can also stand alone. File names pass through
 * QuoteForTerminal, so a control character in a name cannot break a line.
 */
#include "report_text.h"

#include <filesystem>

#include "kalvoro/utf8_path.h"
#include "shell_quote.h"

namespace kalvoro::cli {

// These counts are written even when they are zero. A declared header wins over an updated one
// when both flags are set.
std::string DescribeChanges(const ConversionReport& report) {
  return "converted: " + std::to_string(report.texts_changed) + " text values and " +
         std::to_string(report.colors_changed) + " colour values changed, " +
         std::to_string(report.values_reformatted) + " colour values re-formatted, " +
         std::to_string(report.unmappable_characters) + " characters without an equivalent, " +
         std::to_string(report.control_codes_resolved) + " %% codes resolved, header " +
         (report.header_declared ? "declared" : report.header_updated ? "updated" : "unchanged") + DescribeCheck(report);
}

// Each part brings its own separator, so the result can be appended to a sentence and is empty
// when there is nothing to tell. Two texts left in the target and the note "x" give ", 2 texts
// left as already converted (x)".
std::string DescribeCheck(const ConversionReport& report) {
  std::string text;
  if (report.texts_left_in_target > 0) {
    text += ", " + std::to_string(report.texts_left_in_target) + " texts left as already converted";
  }
  if (report.texts_without_evidence > 0) {
    text += ", " + std::to_string(report.texts_without_evidence) +
            " texts of symbols without a code page of their own followed the drawing";
  }
  if (report.texts_left_in_source > 0) {
    text += ", " + std::to_string(report.texts_left_in_source) + " texts outside group code 1 left unconverted";
  }
  if (report.retries > 0) {
    text += ", " + std::to_string(report.retries) + " opens or renames tried again while another program held a file";
  }
  if (!report.note.empty()) text += " (" + report.note + ")";
  return text;
}

std::string DescribeOutput(const std::string& output, bool copied) {
  return (copied ? "copied as it is to " : "written to ") + QuoteForTerminal(output);
}

// Only the file name goes through BackupName and the folder is put back in front; a drawing
// without a folder yields the bare backup name.
std::string DescribeReplacedBackup(const std::string& path, bool dry_run) {
  const std::filesystem::path drawing = PathFromUtf8(path);
  const std::string backup =
      Utf8FromPath(drawing.parent_path() / PathFromUtf8(BackupName(Utf8FromPath(drawing.filename()))));
  return "its earlier backup " + QuoteForTerminal(backup) +
         (dry_run ? " would be replaced (dry run, nothing written)" : " was replaced");
}

// A kept copy wraps the source on both sides: "restored from the kept copy X of an interrupted
// rewrite".
std::string DescribeRestore(const RestoreReport& report) {
  std::string text = "restored from " + std::string(report.from_kept_copy ? "the kept copy " : "") +
                     QuoteForTerminal(report.source);
  if (report.from_kept_copy) text += " of an interrupted rewrite";
  if (!report.note.empty()) text += " (" + report.note + ")";
  return text;
}

std::string DescribeUnmappable(const ConversionReport& report) {
  std::string text = std::to_string(report.unmappable_characters) +
                     " characters without an equivalent became spaces, the first on line";
  text += report.unmappable_lines.size() == 1 ? " " : "s ";
  for (std::size_t i = 0; i < report.unmappable_lines.size(); ++i) {
    if (i > 0) text += ", ";
    text += std::to_string(report.unmappable_lines[i]);
  }
  return text;
}

}  // namespace kalvoro::cli
