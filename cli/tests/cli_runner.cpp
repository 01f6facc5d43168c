/*
 * Runs kalvoro-cli as a child process for the tests and collects what it did. RunCli passes the
 * input and both outputs through dot files inside the scratch folder, and Snapshot skips those
 * names, so a run's own traffic does not count as a change. ExpectDryRunAsRealRun builds on both:
 * it compares snapshots around a dry run, then does the real run and compares the two results.
 */
#include "cli_runner.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <sstream>
#include <string_view>

#include "run_program.h"

namespace kalvoro::testing_support {

CliResult RunCli(const ScratchFolder& folder, const std::string& arguments, const std::string& input,
                 const std::string& launcher) {
  folder.Write(".stdin", input);
  // Without a launcher this list starts empty and the program itself becomes the first word. With
  // one, the launcher's first word is what gets run and the program's path is among its arguments.
  // As arguments are split at spaces, a file name with a space has to come from a list file.
  std::vector<std::string> words = SplitWords(launcher);
  words.push_back(KALVORO_CLI_PATH);
  for (std::string& word : SplitWords(arguments)) words.push_back(std::move(word));
  const std::string program = words.front();
  words.erase(words.begin());
  const int status = RunProgram(program, words, folder.path(), {".stdin", ".stdout", ".stderr"});
  return {status, folder.Read(".stdout"), folder.Read(".stderr")};
}

// A final line end adds no empty line, while an empty line in between is kept: "a\n\nb\n" gives
// "a", "" and "b". Empty text gives no lines, and a \r stays on its line.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Utf16WithMark(std::u16string_view text, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  // U+010D becomes 01 0D in big-endian order and 0D 01 in little-endian. Units are not checked, so
  // a lone surrogate goes through as it is, which the test of unreadable names relies on.
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

namespace {

// Everything below the folder but the runner's own files: each name with its link target, or
// with its modification time and, for a file, its content.
std::map<std::string, std::string> Snapshot(const ScratchFolder& folder) {
  namespace fs = std::filesystem;
  std::map<std::string, std::string> entries;
  const fs::path root = PathFromUtf8(folder.path());
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    const std::string name = Utf8FromPath(fs::relative(entry.path(), root));
    // The name is relative to the root, so this drops dot entries at the top level with all below
    // them, but keeps one such as "d/.x".
    if (name.starts_with(".")) continue;
    // Links come first because the calls below follow them, and last_write_time would throw on a
    // link whose target is gone.
    if (entry.is_symlink()) {
      entries[name] = "-> " + Utf8FromPath(fs::read_symlink(entry.path()));
      continue;
    }
    std::string state = std::to_string(fs::last_write_time(entry.path()).time_since_epoch().count());
    if (entry.is_regular_file()) state += " " + folder.Read(name);
    entries[name] = state;
  }
  return entries;
}

// What a dry run prints, as the real run would print it.
std::string AsRealRun(std::string text) {
  const std::string_view marker = " (dry run, nothing written)";
  // Each erase shortens the text, so searching again from the start comes to an end.
  for (std::size_t at = text.find(marker); at != std::string::npos; at = text.find(marker)) text.erase(at, marker.size());
  return text;
}

}  // namespace

CliResult ExpectDryRunAsRealRun(const ScratchFolder& folder, const std::string& arguments,
                                const std::string& launcher) {
  // The order matters: the second snapshot must be taken before the real run, which is free to
  // change the folder.
  const std::map<std::string, std::string> before = Snapshot(folder);
  const CliResult dry = RunCli(folder, "-v -n " + arguments, "", launcher);
  EXPECT_EQ(Snapshot(folder), before);
  const CliResult real = RunCli(folder, "-v " + arguments, "", launcher);
  EXPECT_EQ(dry.status, real.status);
  EXPECT_EQ(dry.err, real.err);
  EXPECT_EQ(AsRealRun(dry.out), real.out);
  // Without this check a dry run that forgot its marker would pass, since AsRealRun leaves such
  // text alone.
  EXPECT_NE(dry.out.find("(dry run, nothing written)"), std::string::npos) << dry.out;
  return real;
}

}  // namespace kalvoro::testing_support
