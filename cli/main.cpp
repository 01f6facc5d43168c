#include <cstdio>
#include <exception>
#include <filesystem>
#include <string>

#include "drawing_list.h"
#include "kalvoro/convert.h"
#include "kalvoro/file_services.h"
#include "kalvoro/stream.h"
#include "options.h"
#include "progress_display.h"
#include "standard_streams.h"

namespace kalvoro::cli {
namespace {

constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

class Run {
 public:
  explicit Run(const Options& options)
      : options_(options), display_(ChooseProgressStyle(options)) {}

  // Converts every argument in order; one failure does not stop the others.
  bool ConvertAll() {
    for (const std::string& argument : options_.files) {
      if (argument == "-") {
        Attempt("-", [&] { ConvertStandardStreams(); });
      } else if (std::filesystem::is_directory(argument)) {
        ConvertDirectory(argument);
      } else {
        Attempt(argument, [&] { ConvertFile(argument); });
      }
    }
    return !failed_;
  }

 private:
  template <typename Action>
  void Attempt(const std::string& label, Action&& action) {
    try {
      action();
    } catch (const std::exception& error) {
      display_.Finish();
      std::fprintf(stderr, "kalvoro-cli: %s: %s\n", label.c_str(), error.what());
      failed_ = true;
    }
  }

  void ConvertDirectory(const std::string& directory) {
    if (!options_.recursive) {
      Attempt(directory, [] { throw std::runtime_error("Is a directory (use -r to convert the drawings below it)"); });
      return;
    }
    std::vector<std::string> drawings;
    Attempt(directory, [&] { drawings = DrawingsBelow(directory); });
    for (const std::string& drawing : drawings) {
      Attempt(drawing, [&] { ConvertFile(drawing); });
    }
  }

  void ConvertFile(const std::string& path) {
    const std::filesystem::path file(path);
    const std::string name = file.filename().string();
    const std::filesystem::path parent = file.has_parent_path() ? file.parent_path() : ".";
    const std::string directory = parent.string();
    if (!SystemFileServices().ExistsAsFile(path)) throw EInOutError(win_error::kFileNotFound);

    ConversionReport report;
    const ProgressCallback progress = display_.For(name);
    if (options_.dry_run) {
      ConvertWithoutWriting(name, directory, options_.conversion, progress, &report, SystemFileServices());
    } else {
      Convert(name, directory, options_.conversion, progress, &report);
    }
    display_.Finish();
    Describe(path, report);
  }

  void ConvertStandardStreams() {
    StandardInput input;
    StandardOutput output;
    ConversionReport report;
    ConvertStream(input, 0, output, options_.conversion, {}, &report);
    if (std::fflush(stdout) != 0) throw EInOutError(win_error::kGeneralFailure);
    Describe("-", report);
  }

  void Describe(const std::string& label, const ConversionReport& report) const {
    if (!options_.verbose || options_.quiet) return;
    // With standard output carrying the drawing, the report goes to stderr.
    std::FILE* stream = label == "-" ? stderr : stdout;
    std::fprintf(stream, "%s: %llu text values and %llu colour values changed%s\n", label.c_str(),
                 static_cast<unsigned long long>(report.texts_changed),
                 static_cast<unsigned long long>(report.colors_changed),
                 options_.dry_run ? " (dry run, nothing written)" : "");
  }

  const Options& options_;
  ProgressDisplay display_;
  bool failed_ = false;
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
