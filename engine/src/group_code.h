#pragma once

#include <cstddef>
#include <string>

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

  bool past_leading_spaces_ = false;
  std::string head_;              // the line from its first non-space, up to a few bytes
  bool longer_than_any_ = false;   // a non-space byte lies beyond the head
};

}  // namespace kalvoro
