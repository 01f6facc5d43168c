#pragma once

#include <array>
#include <cstddef>

namespace kalvoro {

enum class GroupCode { kText, kColor, kOther };

// Tells the group codes "1" and "62" from all others while a code line arrives in pieces,
// holding only a few bytes of even the longest line.
class GroupCodeClassifier {
 public:
  void Feed(const char* data, std::size_t size);
  GroupCode Result() const;

 private:
  static constexpr std::size_t kLongestCode = 2;
  enum class State { kLeadingSpaces, kCode, kTrailingSpaces, kOther };

  State state_ = State::kLeadingSpaces;
  std::array<char, kLongestCode> code_{};  // the bytes after the leading spaces
  std::size_t code_size_ = 0;
};

// The code is "1" or "62" only when the line is the code between spaces, so the first
// byte that rules that out ends the look at the line.
inline void GroupCodeClassifier::Feed(const char* data, std::size_t size) {
  const char* p = data;
  const char* const end = data + size;
  if (state_ == State::kLeadingSpaces) {
    while (p != end && *p == ' ') ++p;
    if (p == end) return;
    state_ = State::kCode;
  }
  if (state_ == State::kCode) {
    for (; p != end && *p != ' '; ++p) {
      if (code_size_ == kLongestCode) {
        state_ = State::kOther;
        return;
      }
      code_[code_size_++] = *p;
    }
    if (p == end) return;
    state_ = State::kTrailingSpaces;
  }
  if (state_ == State::kTrailingSpaces) {
    for (; p != end; ++p) {
      if (*p != ' ') {
        state_ = State::kOther;
        return;
      }
    }
  }
}

inline GroupCode GroupCodeClassifier::Result() const {
  if (state_ == State::kOther) return GroupCode::kOther;
  if (code_size_ == 1 && code_[0] == '1') return GroupCode::kText;
  if (code_size_ == 2 && code_[0] == '6' && code_[1] == '2') return GroupCode::kColor;
  return GroupCode::kOther;
}

}  // namespace kalvoro
