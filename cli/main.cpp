#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "grouped_runner.h"
#include "kalvoro/conversion_run.h"
#include "kalvoro/convert.h"
#include "kalvoro/file_services.h"
#include "kalvoro/stream.h"
#include "options.h"
#include "ordered_output.h"
#include "progress_display.h"
#include "report_text.h"
#include "standard_streams.h"
#include "work_list.h"

namespace kalvoro::cli {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

class Run {
 public:
  explicit Run(const Options& options)
      : options_(options), display_(ChooseProgressStyle(options)) {}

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
    _exit(128 + signal);
  }

  // Converts every argument; one failure does not stop the others. Files in different
  // folders are converted in parallel, yet everything is printed in the order of the
  // arguments. The standard streams are converted alone, so that the drawing they carry
  // is not mixed with the reports of other files.
  bool ConvertAll() {
    const std::vector<WorkItem> items = ListWork(options_);
    std::vector<WorkItem> batch;
    for (const WorkItem& item : items) {
      if (item.standard_streams) {
        ConvertInParallel(batch);
        batch.clear();
        ConvertInParallel({item});
      } else {
        batch.push_back(item);
      }
    }
    ConvertInParallel(batch);
    return !failed_;
  }

 private:
  void ConvertInParallel(const std::vector<WorkItem>& items) {
    std::vector<std::string> folders;
    for (const WorkItem& item : items) folders.push_back(item.standard_streams ? "-" : FolderKey(item.path));
    OrderedOutput output(items.size());
    std::jthread workers([&] {
      RunGroupedInParallel(folders, options_.jobs, [&](std::size_t job) {
        Attempt(items[job], output, job);
        output.Finish(job);
      });
    });
    output.PrintAll(display_);
  }

  void Attempt(const WorkItem& item, OrderedOutput& output, std::size_t job) {
    try {
      if (!item.failure.empty()) throw std::runtime_error(item.failure);
      const ConversionReport report =
          item.standard_streams ? ConvertStandardStreams() : ConvertFile(item.path, output, job);
      Describe(item.path, report, output, job);
    } catch (const EAlreadyConverted& notice) {
      // The drawing is converted, once, as asked; the later mention only says so.
      output.Line(job, stderr, "kalvoro-cli: " + item.path + ": " + notice.what() + "\n");
    } catch (const std::exception& error) {
      output.Line(job, stderr, "kalvoro-cli: " + item.path + ": " + error.what() + "\n");
      failed_ = true;
    }
  }

  ConversionReport ConvertFile(const std::string& path, OrderedOutput& output, std::size_t job) {
    const std::filesystem::path file(path);
    const std::string name = file.filename().string();
    const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
    const std::string directory = parent.string();
    std::error_code ignored;
    if (!std::filesystem::exists(file, ignored) || std::filesystem::is_directory(file, ignored)) {
      throw EInOutError(win_error::kFileNotFound);
    }

    ConversionReport report;
    ProgressCallback progress;
    if (display_.shows_progress()) {
      progress = [&output, job, &name](int percent) { output.Progress(job, name, percent); };
    }
    if (options_.dry_run) {
      ConvertWithoutWriting(name, directory, options_.conversion, progress, &report, SystemFileServices());
    } else {
      Convert(name, directory, options_.conversion, progress, &report, SystemFileServices(), conversion_run_);
    }
    return report;
  }

  // The converted text waits in a scratch file until the pass has judged the drawing; one
  // that is left unchanged comes out as it came in.
  ConversionReport ConvertStandardStreams() const {
    const ScratchFile original;
    const ScratchFile converted;
    StandardInput input(original);
    ScratchOutput output(converted);
    ConversionReport report;
    ConvertStream(input, 0, output, options_.conversion, {}, &report);
    if (report.verdict == Verdict::kConverted) {
      converted.CopyToStandardOutput();
    } else {
      input.ReadRest();
      original.CopyToStandardOutput();
    }
    if (std::fflush(stdout) != 0) throw EInOutError(win_error::kGeneralFailure);
    return report;
  }

  void Describe(const std::string& label, const ConversionReport& report, OrderedOutput& output,
                std::size_t job) const {
    if (options_.quiet) return;
    // With standard output carrying the drawing, the report goes to stderr.
    std::FILE* stream = label == "-" ? stderr : stdout;
    const std::string dry_run = options_.dry_run ? " (dry run, nothing written)" : "";
    if (report.verdict != Verdict::kConverted) {
      output.Line(job, stream, label + ": " + report.reason + dry_run + "\n");
      return;
    }
    if (!options_.verbose) return;
    output.Line(job, stream, label + ": " + DescribeChanges(report) + dry_run + "\n");
    if (report.unmappable_characters > 0) output.Line(job, stream, label + ": " + DescribeUnmappable(report) + "\n");
  }

  const Options& options_;
  ProgressDisplay display_;
  ConversionRun conversion_run_;
  std::atomic<int> signal_ = 0;
  std::atomic<bool> failed_ = false;
};

constexpr int kStopSignals[] = {SIGINT, SIGTERM, SIGHUP};

// Blocks the stop signals in this thread and every thread started after it, so that only
// the watcher takes them, at a moment when a pass can clean up.
sigset_t BlockStopSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : kStopSignals) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  return signals;
}

void WatchStopSignals(Run& run, const sigset_t& signals) {
  std::thread([&run, signals] {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    run.Interrupt(signal);
  }).detach();
}

}  // namespace
}  // namespace kalvoro::cli

int main(int argc, char** argv) {
  using namespace kalvoro::cli;
  const ParsedCommandLine command_line = ParseCommandLine(argc, argv);
  if (command_line.usage_error) {
    std::fputs(command_line.text.c_str(), stderr);
    return kExitUsage;
  }
  if (!command_line.options) {
    std::fputs(command_line.text.c_str(), stdout);
    return 0;
  }
  const sigset_t stop_signals = BlockStopSignals();
  Run run(*command_line.options);
  WatchStopSignals(run, stop_signals);
  const bool converted = run.ConvertAll();
  run.EndIfInterrupted();
  return converted ? 0 : kExitFailure;
}
