#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>

#include "color_direction.h"
#include "output_buffer.h"

namespace kalvoro {

// Rewrites one colour value (the value of a group code 62) that arrives in pieces: the
// number is parsed as the old DOS programs wrote it and written back as plain decimal
// digits, translated; a negative number (a layer that is off) keeps its sign and has its
// absolute value translated. A number outside the signed 32-bit range is written back
// exactly as it came, however long it is.
class ColorRewriter {
 public:
  explicit ColorRewriter(std::string_view direction);

  void Feed(const char* data, std::size_t size, OutputBuffer& out);

  enum class Outcome { kUnchanged, kReformatted, kTranslated };

  // Rewrites a whole value at once when it is the common kind, spaces and up to nine
  // digits without a leading zero, and returns its outcome, as Feed and Finish would;
  // returns nothing, having written nothing, for any other value.
  std::optional<Outcome> RewritePlain(const char* data, std::size_t size, OutputBuffer& out) const;

  // Ends the value, writes the result and tells whether the number was translated or only
  // written differently. The rewriter is then ready for the next value.
  Outcome Finish(OutputBuffer& out);

 private:
  enum class State { kLeadingSpaces, kAfterSign, kDecimal, kHex, kStopped, kVerbatim };

  void AddDigit(unsigned digit, char c, OutputBuffer& out);
  void Stop(char c, OutputBuffer& out);
  void CopyVerbatim(OutputBuffer& out);
  Outcome WriteNumber(std::int64_t number, bool other_characters, OutputBuffer& out);
  bool InputWasPlainDigits(std::string_view written) const;
  std::string_view digits() const { return {digits_.data(), digit_count_}; }
  void Reset();

  // An eleventh decimal or a ninth hex digit always sends the value verbatim, so no more are kept.
  static constexpr std::size_t kMaxDigits = 11;

  ColorDirection direction_;
  State state_ = State::kLeadingSpaces;
  std::uint64_t spaces_ = 0;
  char sign_ = 0;
  std::uint64_t leading_zeros_ = 0;
  std::array<char, kMaxDigits> digits_{};  // the significant digits, as written
  std::size_t digit_count_ = 0;
  std::uint64_t magnitude_ = 0;
  std::int64_t stopped_value_ = 0;
};

}  // namespace kalvoro
