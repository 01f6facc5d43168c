#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "scratch_folder.h"

namespace kalvoro::testing_support {

inline const std::string kCliOriginal = "  1\r\n\x9F\x65\xE7tiny\r\n 62\r\n     1\r\n";
inline const std::string kCliConverted = "  1\r\n\xE8\x65\x9Atiny\r\n 62\r\n11\r\n";

struct CliResult {
  int status;
  std::string out, err;
};

// Runs kalvoro-cli with `arguments` (words between spaces) inside `folder`, with `input` on stdin;
// `launcher` (words between spaces) goes in front of the program (setpriv ...).
CliResult RunCli(const ScratchFolder& folder, const std::string& arguments, const std::string& input = "",
                 const std::string& launcher = "");

std::vector<std::string> Lines(const std::string& text);

// `text` as UTF-16 with its byte order mark, as PowerShell 5.1 writes a list with ">".
std::string Utf16WithMark(std::u16string_view text, bool big_endian);

// Runs kalvoro-cli with "-v -n `arguments`", then with "-v `arguments`", and expects the dry
// run to leave every name, content and modification time below `folder` as it was (the
// runner's own dot files aside), and to print and exit as the real run, its lines marked as
// a dry run's. Returns the real run's result.
CliResult ExpectDryRunAsRealRun(const ScratchFolder& folder, const std::string& arguments,
                                const std::string& launcher = "");

}  // namespace kalvoro::testing_support
