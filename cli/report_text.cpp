#include "report_text.h"

namespace kalvoro::cli {

std::string DescribeChanges(const ConversionReport& report) {
  return "converted: " + std::to_string(report.texts_changed) + " text values and " +
         std::to_string(report.colors_changed) + " colour values changed, " +
         std::to_string(report.values_reformatted) + " colour values re-formatted, " +
         std::to_string(report.unmappable_characters) + " characters without an equivalent, " +
         std::to_string(report.control_codes_resolved) + " %% codes resolved, header " +
         (report.header_updated ? "updated" : "unchanged");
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
