#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "kalvoro/charset.h"
#include "kalvoro/error.h"

namespace kalvoro {

class ConversionRun;
class FileServices;

// The switches one file is converted with.
struct ConversionOptions {
  bool code_page = true;               // translate the text values (group code 1)
  std::string code_page_direction = "lw";  // "lw" Latin II -> CP1250, "wl" CP1250 -> Latin II
  bool color = true;                   // translate the colour numbers (group code 62)
  std::string color_direction = "sa";  // "sa" SPIRIT -> AutoCAD, "as" AutoCAD -> SPIRIT
  bool backup = true;                  // keep the untouched input as NAME.old
  bool force = false;        // convert every text, whatever code page it reads as
  bool keep_header = false;  // leave $DWGCODEPAGE as it is
  bool all_text = false;     // translate names and the other text values too
  bool declare_code_page = false;  // add $DWGCODEPAGE, naming the target code page, where it is missing
  bool keep_date = false;    // the converted drawing keeps its modification time
  CharTables char_tables = CharTables::kClassic;  // the character tables the text values are translated with
};

// What became of a drawing.
enum class Verdict {
  kConverted,
  kLeftUnicode,
  kLeftAlreadyConverted,
  kLeftConversionOfBackup,
  kLeftNothingToConvert,  // its conversion would be byte for byte the drawing itself
  kNotFound,  // no file of that name (or no such folder) was there when its pass began
};

// Receives the whole percentage of the input fetched so far, 0 to 100, each time it changes.
using ProgressCallback = std::function<void(int percent)>;

// What one conversion changed, for reports. When the verdict is not kConverted the
// drawing was left as it was, and the counts are 0.
struct ConversionReport {
  std::uint64_t texts_changed = 0;       // text values whose bytes changed
  std::uint64_t colors_changed = 0;      // colour numbers translated to another number
  std::uint64_t values_reformatted = 0;  // colour values only re-written (leading spaces, zeros)
  std::uint64_t unmappable_characters = 0;       // characters without an equivalent, now spaces
  std::vector<std::uint64_t> unmappable_lines;   // the numbers of their first few lines in the converted drawing
  std::uint64_t control_codes_resolved = 0;      // "%%nnn" and "%%c" codes
  bool header_updated = false;  // $DWGCODEPAGE now names the target code page
  bool header_declared = false;  // $DWGCODEPAGE was missing and now names the target code page
  bool backup_replaced = false;  // an earlier NAME.old was (or, in a dry run, would be) replaced
  std::uint64_t retries = 0;  // opens and renames tried again while another program held a file for a moment
  std::uint64_t texts_left_in_target = 0;  // texts left as they were: already in the target code page
  std::uint64_t texts_left_in_source = 0;  // texts of group codes not converted that are in the source code page
  std::uint64_t texts_without_evidence = 0;  // texts beyond ASCII that showed no code page (symbols only, mostly)
  Verdict verdict = Verdict::kConverted;
  std::string reason;  // why the drawing was left unchanged, with the evidence; empty when converted
  std::string note;    // what the drawing check found besides the verdict: contradicting headers, names left

  friend bool operator==(const ConversionReport&, const ConversionReport&) = default;
};

// How many line numbers of unmappable characters a report keeps.
inline constexpr std::size_t kMaxUnmappableLines = 10;

// The size of the read and write buffers of a pass, and of the blocks that its threads
// convert side by side; tests lower it to exercise every boundary.
inline constexpr std::size_t kDefaultBufferSize = 1024 * 1024;

// A pass's thread count that stands for one thread per processor core.
inline constexpr unsigned kAllCores = 0;

// The processor cores this process may run on, at least 1.
unsigned ProcessorCores();

// The name of the backup of the drawing `name`: PLAN.DXF keeps PLAN.old, a.b.dxf keeps a.b.old,
// and a name without a dot NAME.old.
std::string BackupName(std::string_view name);

// Removes the space characters (and only those) at the front and at the end of `text`.
void TrimSpaces(std::string& text);

// Converts the file `name` in the folder `directory` in place, through the temporary file
// "tremol.&&&" of that folder, on up to `threads` threads; progress is reported on the
// calling thread. A drawing whose verdict is not kConverted is left as it was, without a
// backup, and the report says why; a name that names no file (or a folder that does not
// exist) gives the verdict kNotFound. Throws
// EInOutError when reading, writing or replacing fails, and EDataAfterEndOfFile for an
// input that the rewrite would shorten, ESparseDrawing for a drawing that is mostly holes,
// EStaleWorkFile for a working file that another user's conversion left and that this user
// may not replace, ENameRefused for a name the pass must not convert (the temporary file's,
// one ending in ".&&&", one equal to its own backup name). On every failure the input keeps
// its content: a rewrite in place that fails or that another program writes into (32) gets
// the original back, with that program's append behind it, and where even that fails throws
// EOriginalKept, naming where the whole original is. A drawing whose earlier rewrite in place
// was cut off gets that original written back and throws EOriginalRestored.
//
// On Linux a pass holds a read lease on the drawing where the system grants one, and learns
// that another program opens it for writing from the signal SIGRTMIN+4: the first pass
// installs a handler of that signal for the whole process. The handler acts only on the
// kernel's lease breaks of the engine's own descriptors. Every other SIGRTMIN+4, such as one
// that a program queued, goes to the handler that was installed before the first pass, and
// is ignored where there was none; a program that uses the signal itself installs its
// handler before it converts.
void Convert(std::string_view name, std::string_view directory, const ConversionOptions& options,
             const ProgressCallback& progress, ConversionReport* report = nullptr, unsigned threads = kAllCores);

// The same conversion through the given file services and buffer size.
void Convert(std::string_view name, std::string_view directory, const ConversionOptions& options,
             const ProgressCallback& progress, ConversionReport* report, FileServices& files,
             std::size_t buffer_size = kDefaultBufferSize, unsigned threads = kAllCores);

// The same conversion as one of the batch `run`: a drawing the run has converted under
// another name throws EAlreadyConverted, one whose backup name the run has used throws
// ENameRefused, and a stop requested of the run throws EStopped; each leaves the drawing
// as it was.
void Convert(std::string_view name, std::string_view directory, const ConversionOptions& options,
             const ProgressCallback& progress, ConversionReport* report, FileServices& files,
             ConversionRun& run, std::size_t buffer_size = kDefaultBufferSize, unsigned threads = kAllCores);

// The same pass as Convert, as one of the batch `run`, over file services that write
// nothing: no temporary file, no backup, no kept copy, no change to the drawing. Every
// check of the real pass runs, so the report, and any refusal it throws, are what Convert
// would give at this moment (save errors of the disk itself, such as a full one). For
// previews and dry runs.
void ConvertWithoutWriting(std::string_view name, std::string_view directory, const ConversionOptions& options,
                           const ProgressCallback& progress, ConversionReport* report, FileServices& files,
                           ConversionRun& run, std::size_t buffer_size = kDefaultBufferSize,
                           unsigned threads = kAllCores);

// The same, as a batch of its own.
void ConvertWithoutWriting(std::string_view name, std::string_view directory, const ConversionOptions& options,
                           const ProgressCallback& progress, ConversionReport* report, FileServices& files,
                           std::size_t buffer_size = kDefaultBufferSize, unsigned threads = kAllCores);

// Where ConvertInto writes a drawing: the file `path`, a relative path whose parts are
// separated by "/", below the output folder `root`.
struct OutputTarget {
  std::string root;  // found as Convert finds a drawing's folder; it must exist
  std::string path;  // "PLAN.dxf", "site/PLAN.dxf"; no part may be empty, "." or ".."
};

// The same pass as Convert, as one of the batch `run`, writing the conversion to a new file
// at `target` instead of over the drawing, which is only read and never changed. The folders
// of `target.path` are made as needed, each opened as itself and never through a link ("File
// access denied"). The file is written under a working name in its folder and renamed to its
// name only where nothing has that name: an existing file is left as it is and the pass throws
// EInOutError with kFileExists (80), naming it. A drawing that Convert would leave unchanged
// is copied as it is, so that the output folder holds every drawing; the verdict and reason
// of the report are Convert's. No backup is made, whatever `options.backup` says; the file
// gets the drawing's rights as a backup would, and its modification time with
// `options.keep_date`. A drawing the run has met under another name is written again.
void ConvertInto(std::string_view name, std::string_view directory, const OutputTarget& target,
                 const ConversionOptions& options, const ProgressCallback& progress, ConversionReport* report,
                 FileServices& files, ConversionRun& run, std::size_t buffer_size = kDefaultBufferSize,
                 unsigned threads = kAllCores);

// The same pass over file services that write nothing, for dry runs: it creates no folder
// and no file, and meets an existing file at `target` as ConvertInto would.
void ConvertIntoWithoutWriting(std::string_view name, std::string_view directory, const OutputTarget& target,
                               const ConversionOptions& options, const ProgressCallback& progress,
                               ConversionReport* report, FileServices& files, ConversionRun& run,
                               std::size_t buffer_size = kDefaultBufferSize, unsigned threads = kAllCores);

}  // namespace kalvoro
