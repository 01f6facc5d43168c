#pragma once

#include <cstddef>

namespace kalvoro {

// What a pass does with the value of a group code.
enum class GroupCode {
  kText,          // 1: a text value, "%%" codes included
  kTextChunk,     // 3: more text or a name; the value of $DWGCODEPAGE in the header
  kName,          // a name or another text value without "%%" codes
  kColor,         // 62
  kVariableName,  // 9: the name of the header variable whose value follows
  kOther,
};

// The meaning of a group code number, or of -1 for a code line that is no plain number.
GroupCode KindOfGroupCode(int number);

// Reads the number of a code line while it arrives in pieces, holding only a few bytes of
// even the longest line: spaces around it are allowed, leading zeros, signs and tabs are
// not, since the codes are compared as whole texts ("01" is not "1").
class GroupCodeClassifier {
 public:
  void Feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size && state_ != kOther; ++i) Step(data[i]);
  }

  // The code's number, or -1.
  int Number() const {
    const bool whole = state_ == kDigits || state_ == kTrailingSpaces;
    return whole ? number_ : -1;
  }

  GroupCode Result() const { return KindOfGroupCode(Number()); }

 private:
  enum State : unsigned char { kLeadingSpaces, kDigits, kTrailingSpaces, kOther };

  // No group code has more than four digits.
  static constexpr int kMaxNumber = 9999;

  void Step(char c) {
    const bool digit = c >= '0' && c <= '9';
    switch (state_) {
      case kLeadingSpaces:
        if (c == ' ') return;
        state_ = digit ? kDigits : kOther;
        number_ = c - '0';
        return;
      case kDigits:
        if (c == ' ') {
          state_ = kTrailingSpaces;
        } else if (!digit || number_ == 0 || number_ * 10 + (c - '0') > kMaxNumber) {
          state_ = kOther;
        } else {
          number_ = number_ * 10 + (c - '0');
        }
        return;
      case kTrailingSpaces:
        if (c != ' ') state_ = kOther;
        return;
      case kOther:
        return;
    }
  }

  State state_ = kLeadingSpaces;
  int number_ = 0;
};

}  // namespace kalvoro
