#include "cli_runner.h"

#include <sstream>

#include "run_program.h"

namespace kalvoro::testing_support {

CliResult RunCli(const ScratchFolder& folder, const std::string& arguments, const std::string& input,
                 const std::string& launcher) {
  folder.Write(".stdin", input);
  std::vector<std::string> words = SplitWords(launcher);
  words.push_back(KALVORO_CLI_PATH);
  for (std::string& word : SplitWords(arguments)) words.push_back(std::move(word));
  const std::string program = words.front();
  words.erase(words.begin());
  const int status = RunProgram(program, words, folder.path(), {".stdin", ".stdout", ".stderr"});
  return {status, folder.Read(".stdout"), folder.Read(".stderr")};
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::string Utf16WithMark(std::u16string_view text, bool big_endian) {
  std::string bytes = big_endian ? "\xFE\xFF" : "\xFF\xFE";
  for (const char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += big_endian ? high : low;
    bytes += big_endian ? low : high;
  }
  return bytes;
}

}  // namespace kalvoro::testing_support
