/*
 * Translates a colour number with a state machine that holds the value back until its end is
 * known. RewritePlain deals with a whole ordinary value in one step; otherwise Feed takes the
 * pieces in order, keeping only counts of spaces and zeros, the sign and the significant digits,
 * and Finish writes the result and resets the state. Once a number proves too large, what was held
 * is written out and Feed passes the rest straight through, so even a very long value needs no
 * growing buffer.
 */
#include "color_rewriter.h"

#include <charconv>
#include <limits>

#include "kalvoro/color.h"

namespace kalvoro {
namespace {

// Held in 64 bits so that 2147483648, one past the largest positive number, can be compared and
// negated without overflow.
constexpr std::int64_t kInt32Max = std::numeric_limits<std::int32_t>::max();
constexpr std::int64_t kInt32Min = std::numeric_limits<std::int32_t>::min();
constexpr std::size_t kMaxHexDigits = 8;

int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

}  // namespace

ColorRewriter::ColorRewriter(std::string_view direction)
    : direction_(ParseColorDirection(direction)) {}

void ColorRewriter::Feed(const char* data, std::size_t size, OutputBuffer& out) {
  std::size_t i = 0;
  // Colour numbers are mostly right-aligned, so the spaces in front are counted in one loop.
  if (state_ == State::kLeadingSpaces) {
    while (i < size && data[i] == ' ') ++i;
    // Adds up over calls, since the spaces may be split between pieces.
    spaces_ += i;
  }
  for (; i < size; ++i) {
    const char c = data[i];
    switch (state_) {
      case State::kLeadingSpaces:
        if (c == '-' || c == '+') {
          sign_ = c;
          state_ = State::kAfterSign;
        } else if (c == '$') {
          sign_ = c;
          state_ = State::kHex;
        } else if (c >= '0' && c <= '9') {
          state_ = State::kDecimal;
          AddDigit(static_cast<unsigned>(c - '0'), c, out);
        } else {
          Stop(c, out);
        }
        break;
      case State::kAfterSign:
      case State::kDecimal:
        if (c >= '0' && c <= '9') {
          // Set before AddDigit, which may itself switch to kVerbatim; setting it afterwards would
          // undo that.
          state_ = State::kDecimal;
          AddDigit(static_cast<unsigned>(c - '0'), c, out);
        } else {
          Stop(c, out);
        }
        break;
      case State::kHex:
        if (const int digit = HexDigitValue(c); digit >= 0) {
          AddDigit(static_cast<unsigned>(digit), c, out);
        } else {
          Stop(c, out);
        }
        break;
      case State::kStopped:
        return;  // the rest of the value does not count
      case State::kVerbatim:
        // Everything before position i has been written by now, so only the remainder of this
        // piece is appended.
        out.Append(data + i, size - i);
        return;
    }
  }
}

std::optional<ColorRewriter::Outcome> ColorRewriter::RewritePlain(const char* data, std::size_t size,
                                                                 OutputBuffer& out) const {
  std::size_t spaces = 0;
  while (spaces < size && data[spaces] == ' ') ++spaces;
  const std::size_t digits = size - spaces;
  // Nine digits stay below the 32-bit limit, so the sum below cannot overflow. A value starting
  // with 0, a lone 0 included, is left to Feed and Finish.
  if (digits == 0 || digits > 9 || data[spaces] == '0') return std::nullopt;
  std::int32_t number = 0;
  for (std::size_t i = spaces; i < size; ++i) {
    if (data[i] < '0' || data[i] > '9') return std::nullopt;
    number = number * 10 + (data[i] - '0');
  }
  const std::int32_t translated = ConvertColor(direction_, number);
  if (translated == number) {
    // The same digits without the spaces in front.
    out.Append(data + spaces, digits);
    return spaces != 0 ? Outcome::kReformatted : Outcome::kUnchanged;
  }
  std::array<char, std::numeric_limits<std::int32_t>::digits10 + 2> text;
  const char* const end = std::to_chars(text.data(), text.data() + text.size(), translated).ptr;
  out.Append(text.data(), static_cast<std::size_t>(end - text.data()));
  return Outcome::kTranslated;
}

void ColorRewriter::AddDigit(unsigned digit, char c, OutputBuffer& out) {
  // Zeros in front are only counted: 007 is kept as two zeros and the digit 7, which is enough to
  // write it back exactly and takes no room in digits_ for the zeros.
  if (digit_count_ == 0 && digit == 0) {
    ++leading_zeros_;
    return;
  }
  digits_[digit_count_++] = c;
  if (state_ == State::kHex) {
    magnitude_ = magnitude_ * 16 + digit;
    // Eight significant hex digits fill 32 bits, so a ninth puts the number out of range.
    if (digit_count_ > kMaxHexDigits) CopyVerbatim(out);
  } else {
    magnitude_ = magnitude_ * 10 + digit;
    // Beyond 2147483648 no sign and no following character can bring it into range.
    if (magnitude_ > static_cast<std::uint64_t>(kInt32Max) + 1) CopyVerbatim(out);
  }
}

// A character that fits no number ends it: the digits so far count, without the sign.
void ColorRewriter::Stop(char c, OutputBuffer& out) {
  if (state_ == State::kHex) {
    // The hex digits are taken as a signed 32-bit pattern: $FFFFFFFF gives -1.
    stopped_value_ = static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude_));
  } else if (magnitude_ > static_cast<std::uint64_t>(kInt32Max)) {
    // Reached by 2147483648 followed by another character: with the sign ignored it is out of
    // range. The character was never stored, so it is written separately after the copied digits.
    CopyVerbatim(out);
    out.Put(static_cast<unsigned char>(c));
    return;
  } else {
    stopped_value_ = static_cast<std::int64_t>(magnitude_);
  }
  state_ = State::kStopped;
}

// Writes back what was read so far, unchanged, and passes the rest of the value through.
void ColorRewriter::CopyVerbatim(OutputBuffer& out) {
  for (std::uint64_t i = 0; i < spaces_; ++i) out.Put(' ');
  if (sign_ != 0) out.Put(static_cast<unsigned char>(sign_));
  for (std::uint64_t i = 0; i < leading_zeros_; ++i) out.Put('0');
  out.Append(digits_.data(), digit_count_);
  state_ = State::kVerbatim;
}

ColorRewriter::Outcome ColorRewriter::Finish(OutputBuffer& out) {
  Outcome outcome = Outcome::kUnchanged;
  switch (state_) {
    case State::kVerbatim:
      break;
    case State::kStopped:
      // The character that stopped the number is gone.
      outcome = WriteNumber(stopped_value_, true, out);
      break;
    case State::kHex:
      outcome = WriteNumber(static_cast<std::int32_t>(static_cast<std::uint32_t>(magnitude_)), false, out);
      break;
    case State::kLeadingSpaces:
    case State::kAfterSign:
    case State::kDecimal: {
      // A value that is empty, or holds only spaces or a sign, has magnitude 0 here and is written
      // as 0.
      const auto magnitude = static_cast<std::int64_t>(magnitude_);
      const std::int64_t number = sign_ == '-' ? -magnitude : magnitude;
      // AddDigit lets 2147483648 through because a minus sign makes it the smallest 32-bit number;
      // with no minus it is copied as it came.
      if (number > kInt32Max || number < kInt32Min) {
        CopyVerbatim(out);
      } else {
        outcome = WriteNumber(number, false, out);
      }
      break;
    }
  }
  // Needed on every path, kVerbatim included, or the next value would continue in this one's
  // state.
  Reset();
  return outcome;
}

// Writes the translated number; a negative one as its translated absolute value after a
// minus sign, so that a hidden layer stays hidden.
ColorRewriter::Outcome ColorRewriter::WriteNumber(std::int64_t number, bool other_characters,
                                                  OutputBuffer& out) {
  const std::int64_t magnitude = number < 0 ? -number : number;
  // The magnitude of -2147483648 does not fit the lookup's 32-bit parameter, so it skips the
  // translation. An ordinary case is -3, which "sa" writes as -91.
  const std::int64_t translated =
      magnitude > kInt32Max ? magnitude : ConvertColor(direction_, static_cast<std::int32_t>(magnitude));
  std::array<char, std::numeric_limits<std::int64_t>::digits10 + 2> text;
  char* begin = text.data();
  if (number < 0) *begin++ = '-';
  const char* const end = std::to_chars(begin, text.data() + text.size(), translated).ptr;
  const std::string_view decimal(text.data(), static_cast<std::size_t>(end - text.data()));
  out.Append(decimal.data(), decimal.size());
  if (translated != magnitude) return Outcome::kTranslated;
  // A dropped character counts as reformatting even when the digits stay the same, as when 7x
  // becomes 7.
  return other_characters || !InputWasPlainDigits(decimal) ? Outcome::kReformatted : Outcome::kUnchanged;
}

// Decides from the counts, with no copy of the input, whether the untranslated output repeats it
// exactly: 7 and -7 do, while 07, +7 and -0 do not.
bool ColorRewriter::InputWasPlainDigits(std::string_view written) const {
  if (spaces_ != 0 || sign_ == '+' || sign_ == '$') return false;
  std::string_view number = written;
  if (sign_ == '-') {
    if (!number.starts_with('-')) return false;
    number.remove_prefix(1);
  }
  if (leading_zeros_ == 0) return digits() == number;
  // A lone 0 was counted as a leading zero and left no significant digits, so it needs its own
  // test.
  return leading_zeros_ == 1 && digit_count_ == 0 && number == "0";
}

void ColorRewriter::Reset() {
  state_ = State::kLeadingSpaces;
  spaces_ = 0;
  sign_ = 0;
  leading_zeros_ = 0;
  digit_count_ = 0;
  magnitude_ = 0;
  stopped_value_ = 0;
}

}  // namespace kalvoro
