#include <algorithm>
#include <atomic>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "grouped_runner.h"
#include "kalvoro/convert.h"
#include "kalvoro/file_services.h"
#include "kalvoro/stream.h"
#include "options.h"
#include "ordered_output.h"
#include "progress_display.h"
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
    threads_per_file_ = ThreadsPerTask(folders, options_.jobs, ProcessorCores());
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
    if (!SystemFileServices().ExistsAsFile(path)) throw EInOutError(win_error::kFileNotFound);

    ConversionReport report;
    ProgressCallback progress;
    if (display_.shows_progress()) {
      progress = [&output, job, &name](int percent) { output.Progress(job, name, percent); };
    }
    if (options_.dry_run) {
      ConvertWithoutWriting(name, directory, options_.conversion, progress, &report, SystemFileServices(),
                            kDefaultBufferSize, threads_per_file_);
    } else {
      Convert(name, directory, options_.conversion, progress, &report, threads_per_file_);
    }
    return report;
  }

  ConversionReport ConvertStandardStreams() const {
    StandardInput input;
    StandardOutput output;
    ConversionReport report;
    ConvertStream(input, 0, output, options_.conversion, {}, &report, kDefaultBufferSize, threads_per_file_);
    if (std::fflush(stdout) != 0) throw EInOutError(win_error::kGeneralFailure);
    return report;
  }

  void Describe(const std::string& label, const ConversionReport& report, OrderedOutput& output,
                std::size_t job) const {
    if (!options_.verbose || options_.quiet) return;
    // With standard output carrying the drawing, the report goes to stderr.
    std::FILE* stream = label == "-" ? stderr : stdout;
    output.Line(job, stream,
                label + ": " + std::to_string(report.texts_changed) + " text values and " +
                    std::to_string(report.colors_changed) + " colour values changed" +
                    (options_.dry_run ? " (dry run, nothing written)" : "") + "\n");
  }

  const Options& options_;
  ProgressDisplay display_;
  std::atomic<bool> failed_ = false;
  // The files converted at once share the processor's cores.
  unsigned threads_per_file_ = 1;
};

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
  Run run(*command_line.options);
  return run.ConvertAll() ? 0 : kExitFailure;
}
