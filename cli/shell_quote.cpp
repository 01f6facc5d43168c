#include "shell_quote.h"

#include <algorithm>
#include <cstdio>

namespace kalvoro::cli {
namespace {

bool IsControl(unsigned char c) { return c < 0x20 || c == 0x7f; }

// A control character in the $'...' form of the shell.
std::string Escaped(unsigned char c) {
  switch (c) {
    case '\a': return "\\a";
    case '\b': return "\\b";
    case '\t': return "\\t";
    case '\n': return "\\n";
    case '\v': return "\\v";
    case '\f': return "\\f";
    case '\r': return "\\r";
    case 0x1b: return "\\E";
    default: {
      char octal[8];
      std::snprintf(octal, sizeof octal, "\\%03o", c);
      return octal;
    }
  }
}

}  // namespace

std::string QuoteForTerminal(std::string_view name) {
  if (std::none_of(name.begin(), name.end(), [](char c) { return IsControl(static_cast<unsigned char>(c)); })) {
    return std::string(name);
  }
  std::string quoted;
  bool in_plain = false;
  for (const char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (IsControl(byte)) {
      if (in_plain) quoted += '\'';
      in_plain = false;
      quoted += "$'" + Escaped(byte) + "'";
      continue;
    }
    if (!in_plain) quoted += '\'';
    in_plain = true;
    quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  }
  if (in_plain) quoted += '\'';
  return quoted;
}

}  // namespace kalvoro::cli
