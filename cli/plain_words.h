#pragma once

#include <string>

namespace kalvoro::cli {

// What an I/O error number means in plain words ("the disk is full"), empty when the
// program's own message already says it ("File not found").
std::string PlainMeaning(int error_code);

// The program's own message for an I/O error with its meaning added: "I/O error 112: the
// disk is full".
std::string ExplainedMessage(int error_code, const std::string& message);

}  // namespace kalvoro::cli
