#include "json_line.h"

#include <cstdio>

namespace kalvoro::cli {
namespace {

// The length of the valid UTF-8 sequence at the front of `text`, 0 when there is none.
std::size_t Utf8SequenceLength(std::string_view text) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(text[i]); };
  const unsigned char lead = byte(0);
  std::size_t length = 0;
  unsigned char low = 0x80, high = 0xbf;
  if (lead < 0x80) return 1;
  if (lead >= 0xc2 && lead <= 0xdf) length = 2;
  else if (lead >= 0xe0 && lead <= 0xef) length = 3;
  else if (lead >= 0xf0 && lead <= 0xf4) length = 4;
  else return 0;
  if (lead == 0xe0) low = 0xa0;
  if (lead == 0xed) high = 0x9f;
  if (lead == 0xf0) low = 0x90;
  if (lead == 0xf4) high = 0x8f;
  if (text.size() < length || byte(1) < low || byte(1) > high) return 0;
  for (std::size_t i = 2; i < length; ++i) {
    if (byte(i) < 0x80 || byte(i) > 0xbf) return 0;
  }
  return length;
}

bool IsUtf8(std::string_view text) {
  while (!text.empty()) {
    const std::size_t length = Utf8SequenceLength(text);
    if (length == 0) return false;
    text.remove_prefix(length);
  }
  return true;
}

std::string Base64(std::string_view bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string encoded;
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    std::uint32_t group = 0;
    const std::size_t count = std::min<std::size_t>(3, bytes.size() - i);
    for (std::size_t j = 0; j < 3; ++j) {
      group = (group << 8) | (j < count ? static_cast<unsigned char>(bytes[i + j]) : 0u);
    }
    for (std::size_t j = 0; j < 4; ++j) {
      encoded += j <= count ? kDigits[(group >> (18 - 6 * j)) & 0x3f] : '=';
    }
  }
  return encoded;
}

std::string Number(std::uint64_t value) { return std::to_string(value); }

}  // namespace

std::string JsonString(std::string_view bytes) {
  std::string json = "\"";
  while (!bytes.empty()) {
    const std::size_t length = Utf8SequenceLength(bytes);
    const auto c = static_cast<unsigned char>(bytes.front());
    if (length == 0) {
      json += "\xef\xbf\xbd";
      bytes.remove_prefix(1);
      continue;
    }
    if (c == '"' || c == '\\') {
      json += '\\';
      json += static_cast<char>(c);
    } else if (c < 0x20) {
      char escaped[8];
      std::snprintf(escaped, sizeof escaped, "\\u%04x", c);
      json += escaped;
    } else {
      json.append(bytes.substr(0, length));
    }
    bytes.remove_prefix(length);
  }
  return json + "\"";
}

std::string JsonLine(const FileOutcome& outcome, bool dry_run) {
  char seconds[32];
  std::snprintf(seconds, sizeof seconds, "%.6f", outcome.seconds);
  std::string line = "{\"path\":" + JsonString(outcome.path);
  if (!IsUtf8(outcome.path)) line += ",\"path_base64\":\"" + Base64(outcome.path) + "\"";
  line += ",\"outcome\":" + JsonString(OutcomeWord(outcome.kind));
  line += ",\"reason\":" + JsonString(outcome.reason);
  line += ",\"error_code\":" + std::to_string(outcome.failure.error_code);
  line += ",\"message\":" + JsonString(outcome.failure.message);
  line += ",\"other_file\":" + JsonString(outcome.failure.other_file);
  line += ",\"texts_changed\":" + Number(outcome.report.texts_changed);
  line += ",\"colors_changed\":" + Number(outcome.report.colors_changed);
  line += ",\"values_reformatted\":" + Number(outcome.report.values_reformatted);
  line += ",\"unmappable_characters\":" + Number(outcome.report.unmappable_characters);
  line += ",\"unmappable_lines\":[";
  for (std::size_t i = 0; i < outcome.report.unmappable_lines.size(); ++i) {
    line += (i > 0 ? "," : "") + Number(outcome.report.unmappable_lines[i]);
  }
  line += "],\"control_codes_resolved\":" + Number(outcome.report.control_codes_resolved);
  line += std::string(",\"header_updated\":") + (outcome.report.header_updated ? "true" : "false");
  line += std::string(",\"header_declared\":") + (outcome.report.header_declared ? "true" : "false");
  line += ",\"texts_left_in_target\":" + Number(outcome.report.texts_left_in_target);
  line += ",\"texts_left_in_source\":" + Number(outcome.report.texts_left_in_source);
  line += ",\"texts_without_evidence\":" + Number(outcome.report.texts_without_evidence);
  const bool restored = outcome.kind == FileOutcome::Kind::kRestored;
  line += ",\"note\":" + JsonString(restored ? outcome.restore.note : outcome.report.note);
  line += ",\"bytes\":" + Number(outcome.bytes);
  line += std::string(",\"seconds\":") + seconds;
  line += std::string(",\"dry_run\":") + (dry_run ? "true" : "false");
  line += std::string(",\"backup_replaced\":") + (outcome.report.backup_replaced ? "true" : "false");
  line += ",\"retries\":" + Number(outcome.report.retries);
  if (!outcome.output.empty()) line += ",\"output\":" + JsonString(outcome.output);
  line += ",\"restored_from\":" + JsonString(outcome.restore.source);
  return line + "}\n";
}

}  // namespace kalvoro::cli
