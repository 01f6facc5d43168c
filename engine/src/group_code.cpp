#include "group_code.h"

#include "kalvoro/convert.h"

namespace kalvoro {

void TrimSpaces(std::string& text) {
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) {
    text.clear();
    return;
  }
  const std::size_t last = text.find_last_not_of(' ');
  text = text.substr(first, last - first + 1);
}

void GroupCodeClassifier::Feed(const char* data, std::size_t size) {
  for (std::size_t i = 0; i < size && !longer_than_any_; ++i) {
    const char c = data[i];
    if (!past_leading_spaces_) {
      if (c == ' ') continue;
      past_leading_spaces_ = true;
    }
    // One byte more than the longest code is kept, so that "1x" or "621" is seen.
    if (head_.size() <= kLongestCode) {
      head_ += c;
    } else if (c != ' ') {
      longer_than_any_ = true;
    }
  }
}

GroupCode GroupCodeClassifier::Result() const {
  if (longer_than_any_) return GroupCode::kOther;
  std::string code = head_;
  TrimSpaces(code);
  if (code == "1") return GroupCode::kText;
  if (code == "62") return GroupCode::kColor;
  return GroupCode::kOther;
}

}  // namespace kalvoro
