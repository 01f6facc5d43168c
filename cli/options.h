#pragma once

#include <optional>
#include <string>
#include <vector>

#include "kalvoro/convert.h"

namespace kalvoro::cli {

enum class ProgressStyle { kBar, kNumeric, kNone };

struct Options {
  ConversionOptions conversion;
  bool recursive = false;
  bool dry_run = false;
  bool verbose = false;
  bool quiet = false;
  bool numeric_progress = false;
  bool json = false;           // one JSON object per file on stdout
  std::string files_from;      // a file naming the drawings, "-" for stdin, empty for none
  bool null_separated = false; // the names in files_from end with NUL, not newline
  unsigned jobs = 1;  // files converted at once, in different folders
  std::string output_dir;  // converted copies go below it and the drawings stay; empty converts in place
  bool restore = false;  // put each drawing's original back instead of converting it
  std::vector<std::string> files;
};

// What the command line asks for: a run, a text to print and leave (help, version), or a
// usage error with its message.
struct ParsedCommandLine {
  std::optional<Options> options;
  std::string text;
  bool usage_error = false;
};

ParsedCommandLine ParseCommandLine(int argc, char** argv);

}  // namespace kalvoro::cli
