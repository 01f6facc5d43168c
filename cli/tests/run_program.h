#pragma once

#include <string>
#include <vector>

namespace kalvoro::testing_support {

// Where a started program reads and writes: files named relative to its working folder.
struct Redirections {
  std::string input, output, error;
};

// Runs `program` with `arguments` (UTF-8, passed each as one argument) in the folder
// `directory` and gives its exit status, or -1 when it did not end by itself.
int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& directory, const Redirections& redirections);

// The words of `text` between spaces, for command lines written as one string.
std::vector<std::string> SplitWords(const std::string& text);

}  // namespace kalvoro::testing_support
