#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "argument_names.h"
#include "command_line.h"
#include "file_outcome.h"
#include "grouped_runner.h"
#include "json_line.h"
#include "kalvoro/conversion_run.h"
#include "kalvoro/convert.h"
#include "kalvoro/file_services.h"
#include "kalvoro/restore.h"
#include "kalvoro/stream.h"
#include "kalvoro/utf8_path.h"
#include "name_list.h"
#include "options.h"
#include "ordered_output.h"
#include "output_paths.h"
#include "progress_display.h"
#include "shell_quote.h"
#include "report_text.h"
#include "standard_streams.h"
#include "stop_requests.h"
#include "work_list.h"

namespace kalvoro::cli {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

// A failure raised while converting, as the report gives it.
// The other file is named as the drawing was, from the same folder.
Failure FailureOf(const std::exception& error, const std::string& drawing) {
  if (const auto* in_out = dynamic_cast<const EInOutError*>(&error)) {
    std::string other_file = in_out->file();
    const std::filesystem::path folder = std::filesystem::path(drawing).parent_path();
    if (!other_file.empty() && other_file.find('/') == std::string::npos && !folder.empty()) {
      other_file = (folder / other_file).string();
    }
    return {in_out->error_code(), in_out->what(), other_file};
  }
  return {0, error.what(), ""};
}

// A refusal found before a file was converted, with its outcome.
struct Refused : std::exception {
  explicit Refused(Failure refusal) : failure(std::move(refusal)) {}
  Failure failure;
};

std::vector<std::string> Labels(const std::vector<WorkItem>& items) {
  std::vector<std::string> labels;
  for (const WorkItem& item : items) labels.push_back(QuoteForTerminal(item.path));
  return labels;
}

std::vector<std::string> Outputs(const std::vector<WorkItem>& items) {
  std::vector<std::string> outputs;
  for (const WorkItem& item : items) outputs.push_back(item.output);
  return outputs;
}

std::vector<std::uint64_t> Sizes(const std::vector<WorkItem>& items) {
  std::vector<std::uint64_t> sizes;
  for (const WorkItem& item : items) sizes.push_back(item.size);
  return sizes;
}

class Run {
 public:
  Run(const Options& options, std::vector<WorkItem> items)
      : options_(options),
        items_(std::move(items)),
        display_(ChooseProgressStyle(options), Labels(items_), Sizes(items_)),
        outcomes_(items_.size()),
        output_root_(options.output_dir.empty() ? OutputRoot{} : SplitOutputFolder(options.output_dir)),
        repeated_outputs_(RepeatedPaths(Outputs(items_))) {}

  // Stops every pass, waits until each has removed its working files, clears the progress
  // line and ends the program as the signal would have ended it.
  void Interrupt(int signal) {
    signal_ = signal;
    conversion_run_.RequestStop();
    EndIfInterrupted();
  }

  // Ends the program after an interrupt; the main thread calls it too, since its files may
  // all have ended before the watcher wakes.
  void EndIfInterrupted() {
    const int signal = signal_.load();
    if (signal == 0) return;
    conversion_run_.AwaitNoPass();
    display_.Finish();
    std::fflush(stdout);
    std::_Exit(128 + signal);
  }

  // Converts every item; one failure does not stop the others. Files in different
  // folders are converted in parallel, yet everything is printed in the order of the
  // arguments. The standard streams are converted alone, so that the drawing they carry
  // is not mixed with the reports of other files.
  bool ConvertAll() {
    std::size_t first = 0;
    for (std::size_t index = 0; index < items_.size(); ++index) {
      if (items_[index].standard_streams) {
        ConvertInParallel(first, index);
        ConvertInParallel(index, index + 1);
        first = index + 1;
      }
    }
    ConvertInParallel(first, items_.size());
    if (options_.verbose && !options_.quiet) {
      RunSummary summary;
      for (const FileOutcome& outcome : outcomes_) summary.Add(outcome);
      const std::string line = options_.restore ? summary.RestoreLine(options_.dry_run) : summary.Line(options_.dry_run);
      std::fputs(line.c_str(), SummaryStream());
    }
    return !failed_;
  }

 private:
  // Converts items [first, end).
  void ConvertInParallel(std::size_t first, std::size_t end) {
    if (first == end) return;
    const std::vector<std::string> folders =
        GroupKeys({items_.begin() + static_cast<std::ptrdiff_t>(first), items_.begin() + static_cast<std::ptrdiff_t>(end)});
    threads_per_file_ = ThreadsPerTask(folders, options_.jobs, ProcessorCores());
    OrderedOutput output(end - first);
    std::jthread workers([&] {
      RunGroupedInParallel(folders, options_.jobs, [&](std::size_t job) {
        Attempt(first + job, output, job);
        output.Finish(job);
      });
    });
    output.PrintAll(display_, first);
  }

  void Attempt(std::size_t index, OrderedOutput& output, std::size_t job) {
    const WorkItem& item = items_[index];
    FileOutcome& outcome = outcomes_[index];
    outcome.path = item.path;
    outcome.bytes = item.size;
    const auto start = std::chrono::steady_clock::now();
    if (!item.output.empty()) outcome.output = OutputFile(options_.output_dir, item.output);
    try {
      if (!item.failure.empty()) throw Refused({0, item.failure, ""});
      if (repeated_outputs_[index]) {
        throw Refused({win_error::kFileExists, InOutErrorMessage(win_error::kFileExists), outcome.output});
      }
      // A restore leaves the conversion report as it is, with the verdict "converted".
      if (options_.restore) {
        RestoreFile(item, outcome);
      } else {
        outcome.report = item.standard_streams ? ConvertStandardStreams() : ConvertFile(item, output, job);
      }
      // A drawing gone before its pass began fails as one that was never there.
      if (outcome.report.verdict == Verdict::kNotFound) {
        throw Refused({win_error::kFileNotFound, InOutErrorMessage(win_error::kFileNotFound), ""});
      }
      if (outcome.report.verdict != Verdict::kConverted) {
        outcome.kind = FileOutcome::Kind::kLeftUnchanged;
        outcome.reason = outcome.report.reason;
      }
    } catch (const Refused& refusal) {
      outcome.kind = FileOutcome::Kind::kFailed;
      outcome.failure = refusal.failure;
    } catch (const ENoBackup& missing) {
      // A drawing that -r found without a backup was never converted: it is passed over, not failed.
      if (item.found_below) {
        outcome.kind = FileOutcome::Kind::kLeftUnchanged;
        outcome.reason = missing.what();
      } else {
        outcome.kind = FileOutcome::Kind::kFailed;
        outcome.failure = {0, missing.what(), ""};
      }
    } catch (const EAlreadyConverted& notice) {
      // The drawing was converted once, as asked; the later mention is only noted.
      outcome.kind = FileOutcome::Kind::kLeftUnchanged;
      outcome.reason = options_.restore ? "Already restored in this run under another name; left unchanged" : notice.what();
      outcome.repeated = true;
    } catch (const std::exception& error) {
      outcome.kind = FileOutcome::Kind::kFailed;
      outcome.failure = FailureOf(error, item.path);
    }
    outcome.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    Report(outcome, output, job);
  }

  // Puts the original of the drawing of `item` back; its report names the drawing and the
  // file its original came from by their paths as the item's was given.
  void RestoreFile(const WorkItem& item, FileOutcome& outcome) {
    const std::filesystem::path file = PathFromUtf8(item.file);
    const std::string name = Utf8FromPath(file.filename());
    const std::string directory = Utf8FromPath(file.has_parent_path() ? file.parent_path() : ".");
    if (options_.dry_run) {
      RestoreWithoutWriting(name, directory, &outcome.restore, SystemFileServices(), conversion_run_);
    } else {
      RestoreOriginal(name, directory, &outcome.restore, SystemFileServices(), conversion_run_);
    }
    // The folder is named as it was given, separators and all.
    const std::filesystem::path given = PathFromUtf8(item.path);
    outcome.path = Utf8FromPath(std::filesystem::path(given).replace_filename(PathFromUtf8(outcome.restore.drawing)));
    outcome.restore.source = Utf8FromPath(std::filesystem::path(given).replace_filename(PathFromUtf8(outcome.restore.source)));
    outcome.kind = FileOutcome::Kind::kRestored;
  }

  ConversionReport ConvertFile(const WorkItem& item, OrderedOutput& output, std::size_t job) {
    const std::filesystem::path file = PathFromUtf8(item.file);
    const std::string name = Utf8FromPath(file.filename());
    const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
    const std::string directory = Utf8FromPath(parent);

    ConversionReport report;
    ProgressCallback progress;
    if (display_.shows_progress()) {
      progress = [&output, job](int percent) { output.Progress(job, percent); };
    }
    // The dry run is the same pass, over file services that write nothing.
    if (!options_.output_dir.empty()) {
      const OutputTarget target{output_root_.existing, PathBelowRoot(output_root_, item.output)};
      if (options_.dry_run) {
        ConvertIntoWithoutWriting(name, directory, target, options_.conversion, progress, &report,
                                  SystemFileServices(), conversion_run_, kDefaultBufferSize, threads_per_file_);
      } else {
        ConvertInto(name, directory, target, options_.conversion, progress, &report, SystemFileServices(),
                    conversion_run_, kDefaultBufferSize, threads_per_file_);
      }
    } else if (options_.dry_run) {
      ConvertWithoutWriting(name, directory, options_.conversion, progress, &report, SystemFileServices(),
                            conversion_run_, kDefaultBufferSize, threads_per_file_);
    } else {
      Convert(name, directory, options_.conversion, progress, &report, SystemFileServices(), conversion_run_,
              kDefaultBufferSize, threads_per_file_);
    }
    return report;
  }

  // The converted text waits in a scratch file until the pass has judged the drawing; one
  // that is left unchanged comes out as it came in.
  ConversionReport ConvertStandardStreams() const {
    ScratchFile original(kFilterInputLimit, "Standard input");
    ScratchFile converted(kFilterOutputLimit, "The converted drawing");
    StandardInput input(original);
    ScratchOutput output(converted);
    ConversionReport report;
    ConvertStream(input, 0, output, options_.conversion, {}, &report, kDefaultBufferSize, threads_per_file_);
    // A dry run writes nothing, not even the drawing of a filter.
    if (options_.dry_run) return report;
    if (report.verdict == Verdict::kConverted) {
      converted.CopyToStandardOutput();
    } else {
      input.ReadRest();
      original.CopyToStandardOutput();
    }
    if (std::fflush(stdout) != 0) throw EInOutError(win_error::kGeneralFailure);
    return report;
  }

  // With standard output carrying a drawing, the summary goes to stderr.
  std::FILE* SummaryStream() const {
    for (const WorkItem& item : items_) {
      if (item.standard_streams) return stderr;
    }
    return stdout;
  }

  void Report(const FileOutcome& outcome, OrderedOutput& output, std::size_t job) {
    if (outcome.kind == FileOutcome::Kind::kFailed) {
      failed_ = true;
      output.Line(job, stderr, FailureLine(outcome.path, outcome.failure));
    }
    // A drawing named twice is no failure, but the user should learn that the list repeats it.
    if (outcome.repeated) output.Line(job, stderr, FailureLine(outcome.path, {0, outcome.reason, ""}));
    if (options_.json) {
      output.Line(job, stdout, JsonLine(outcome, options_.dry_run));
      return;
    }
    if (options_.quiet || outcome.repeated || outcome.kind == FileOutcome::Kind::kFailed) return;
    // The report of "-" goes to stderr, since standard output carries its drawing.
    std::FILE* stream = outcome.path == "-" ? stderr : stdout;
    const std::string label = QuoteForTerminal(outcome.path);
    const std::string dry_run = options_.dry_run ? " (dry run, nothing written)" : "";
    if (outcome.kind == FileOutcome::Kind::kRestored) {
      // A dry run says what it would put back even without -v: that is all it is asked.
      if (options_.verbose || options_.dry_run) {
        output.Line(job, stream, label + ": " + DescribeRestore(outcome.restore) + dry_run + "\n");
      }
      return;
    }
    // A drawing without a backup that -r found is news only to -v.
    if (options_.restore && outcome.kind == FileOutcome::Kind::kLeftUnchanged && !options_.verbose) return;
    const bool left = outcome.kind == FileOutcome::Kind::kLeftUnchanged;
    // The copy of a drawing left unchanged is news; a conversion written where asked is not.
    const std::string written =
        outcome.output.empty() ? "" : "; " + DescribeOutput(outcome.output, left);
    if (left) {
      output.Line(job, stream, label + ": " + outcome.reason + written + dry_run + "\n");
      return;
    }
    if (options_.verbose) {
      output.Line(job, stream, label + ": " + DescribeChanges(outcome.report) + dry_run + "\n");
      if (outcome.report.unmappable_characters > 0) {
        output.Line(job, stream, label + ": " + DescribeUnmappable(outcome.report) + "\n");
      }
    }
    if (!written.empty() && (options_.verbose || options_.dry_run)) {
      output.Line(job, stream, label + ": converted" + written + dry_run + "\n");
    }
    // Replacing an earlier backup loses the original it kept, so a dry run shows it too.
    if (outcome.report.backup_replaced && (options_.verbose || options_.dry_run)) {
      output.Line(job, stream, label + ": " + DescribeReplacedBackup(outcome.path, options_.dry_run) + "\n");
    }
  }

  const Options& options_;
  std::vector<WorkItem> items_;
  ProgressDisplay display_;
  std::vector<FileOutcome> outcomes_;
  // With an output folder: where it begins to exist, and which items repeat an earlier output.
  OutputRoot output_root_;
  std::vector<bool> repeated_outputs_;
  ConversionRun conversion_run_;
  std::atomic<int> signal_ = 0;
  std::atomic<bool> failed_ = false;
  // The files converted at once share the processor's cores.
  unsigned threads_per_file_ = 1;
};

// Standard output must have taken everything; a full disk or a closed pipe is a failure.
// The reason is known only when this last flush fails; an earlier failed write's is gone.
bool StandardOutputWritten() {
  const bool flushed = std::fflush(stdout) == 0;
  const int error = errno;
  if (flushed && !std::ferror(stdout)) return true;
  if (flushed) {
    std::fputs("kalvoro-cli: error writing standard output\n", stderr);
  } else {
    std::fprintf(stderr, "kalvoro-cli: error writing standard output: %s\n", std::strerror(error));
  }
  return false;
}

// Reports and progress on stderr that could not all be written (a reader that went away)
// leave the batch to convert every file; the exit status tells that the report is incomplete.
bool StandardErrorWritten() { return std::fflush(stderr) == 0 && !std::ferror(stderr); }

}  // namespace

int RunCommandLine(int argc, char** argv) {
  const ParsedCommandLine command_line = ParseCommandLine(argc, argv);
  if (command_line.usage_error) {
    std::fputs(command_line.text.c_str(), stderr);
    return kExitUsage;
  }
  if (!command_line.options) {
    std::fputs(command_line.text.c_str(), stdout);
    return StandardOutputWritten() ? 0 : kExitFailure;
  }
  Options options = *command_line.options;
  std::vector<ListedName> names;
  for (const std::string& file : options.files) {
    for (ListedName& name : ExpandWildcards(file)) names.push_back(std::move(name));
  }
  if (!options.files_from.empty()) {
    try {
      for (ListedName& listed : ReadNameList(options.files_from, options.null_separated ? '\0' : '\n')) {
        if (!listed.failure.empty()) listed.failure = "unreadable in " + options.files_from + " (" + listed.failure + ")";
        names.push_back(std::move(listed));
      }
    } catch (const std::exception& error) {
      std::fprintf(stderr, "kalvoro-cli: %s: %s\n", options.files_from.c_str(), error.what());
      return kExitFailure;
    }
  }
  Run run(options, ListWork(names, options.recursive, options.output_dir));
  WatchStopRequests([&run](int signal) { run.Interrupt(signal); });
  const bool converted = run.ConvertAll();
  run.EndIfInterrupted();
  // Both are checked, so that neither failure hides the other.
  const bool output_written = StandardOutputWritten();
  const bool errors_written = StandardErrorWritten();
  return output_written && errors_written && converted ? 0 : kExitFailure;
}

}  // namespace kalvoro::cli
