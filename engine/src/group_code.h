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

}  // namespace kalvoro
