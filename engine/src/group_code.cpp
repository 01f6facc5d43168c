#include "group_code.h"

#include <string>
#include <string_view>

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

// The code is "1" or "62" only when the line is the code between spaces, so the first
// byte that rules that out ends the look at the line.
void GroupCodeClassifier::Feed(const char* data, std::size_t size) {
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

GroupCode GroupCodeClassifier::Result() const {
  if (state_ == State::kOther) return GroupCode::kOther;
  const std::string_view code(code_.data(), code_size_);
  if (code == "1") return GroupCode::kText;
  if (code == "62") return GroupCode::kColor;
  return GroupCode::kOther;
}

}  // namespace kalvoro
