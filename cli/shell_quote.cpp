#include "shell_quote.h"

#include <cstdio>

namespace kalvoro::cli {
namespace {

// The length of the well-formed UTF-8 sequence at the start of `text`, with its code point
// in `code_point`; 0 when the bytes there are no such sequence.
std::size_t Utf8SequenceAt(std::string_view text, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;  // the range of the second byte
  if (lead < 0x80) {
    code_point = lead;
    return 1;
  }
  if (lead >= 0xc2 && lead <= 0xdf) {
    length = 2;
    code_point = lead & 0x1fu;
  } else if (lead >= 0xe0 && lead <= 0xef) {
    length = 3;
    code_point = lead & 0x0fu;
    if (lead == 0xe0) low = 0xa0;   // no overlong forms
    if (lead == 0xed) high = 0x9f;  // no surrogates
  } else if (lead >= 0xf0 && lead <= 0xf4) {
    length = 4;
    code_point = lead & 0x07u;
    if (lead == 0xf0) low = 0x90;
    if (lead == 0xf4) high = 0x8f;
  } else {
    return 0;
  }
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    if ((byte(i) & 0xc0u) != 0x80) return 0;
    code_point = (code_point << 6) | (byte(i) & 0x3fu);
  }
  return length;
}

// Characters that move or hide what a terminal shows after them: C1 controls, and the marks,
// embeddings, overrides and isolates of bidirectional text, which can show a name reversed.
bool IsInvisibleControl(char32_t c) {
  return (c >= 0x80 && c <= 0x9f) || c == 0x061c || c == 0x200e || c == 0x200f || (c >= 0x202a && c <= 0x202e) ||
         (c >= 0x2066 && c <= 0x2069);
}

// How many bytes at the start of `text` form a control character (0 when they do not): a C0
// control or DEL, a control character in UTF-8, or a byte 0x80 to 0x9F outside UTF-8, which
// terminals of the ISO 8859 kind take for a C1 control (0x9B starts an escape sequence).
std::size_t ControlLengthAt(std::string_view text) {
  const auto lead = static_cast<unsigned char>(text[0]);
  if (lead < 0x20 || lead == 0x7f) return 1;
  char32_t code_point = 0;
  const std::size_t length = Utf8SequenceAt(text, code_point);
  if (length == 0) return lead >= 0x80 && lead <= 0x9f ? 1 : 0;
  return IsInvisibleControl(code_point) ? length : 0;
}

// How many bytes at the start of `text` make one character shown as it is.
std::size_t PlainLengthAt(std::string_view text) {
  char32_t code_point = 0;
  const std::size_t length = Utf8SequenceAt(text, code_point);
  return length == 0 ? 1 : length;
}

// A byte of a control character in the $'...' form of the shell.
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

bool HoldsControl(std::string_view name) {
  for (std::size_t at = 0; at < name.size(); at += PlainLengthAt(name.substr(at))) {
    if (ControlLengthAt(name.substr(at)) > 0) return true;
  }
  return false;
}

}  // namespace

std::string QuoteForTerminal(std::string_view name) {
  if (!HoldsControl(name)) return std::string(name);
  std::string quoted;
  bool in_plain = false;
  for (std::size_t at = 0; at < name.size();) {
    const std::string_view rest = name.substr(at);
    if (const std::size_t control = ControlLengthAt(rest); control > 0) {
      if (in_plain) quoted += '\'';
      in_plain = false;
      quoted += "$'";
      for (const char c : rest.substr(0, control)) quoted += Escaped(static_cast<unsigned char>(c));
      quoted += "'";
      at += control;
      continue;
    }
    if (!in_plain) quoted += '\'';
    in_plain = true;
    const std::size_t plain = PlainLengthAt(rest);
    quoted += rest[0] == '\'' ? std::string("'\\''") : std::string(rest.substr(0, plain));
    at += plain;
  }
  if (in_plain) quoted += '\'';
  return quoted;
}

}  // namespace kalvoro::cli
