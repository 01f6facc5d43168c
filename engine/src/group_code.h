#pragma once

#include <array>
#include <cstddef>

namespace kalvoro {

enum class GroupCode { kText, kColor, kOther };

namespace code_match {

// How much of " 1 " or " 62 " a code line has matched so far; kOther once it cannot.
enum State : unsigned char { kLeadingSpaces, kOne, kSix, kSixtyTwo, kOneSpaces, kSixtyTwoSpaces, kOther, kStates };
using StepTable = std::array<std::array<State, 256>, kStates>;

constexpr StepTable BuildSteps() {
  StepTable steps{};
  for (auto& row : steps) row.fill(kOther);
  steps[kLeadingSpaces][' '] = kLeadingSpaces;
  steps[kLeadingSpaces]['1'] = kOne;
  steps[kLeadingSpaces]['6'] = kSix;
  steps[kOne][' '] = kOneSpaces;
  steps[kSix]['2'] = kSixtyTwo;
  steps[kSixtyTwo][' '] = kSixtyTwoSpaces;
  steps[kOneSpaces][' '] = kOneSpaces;
  steps[kSixtyTwoSpaces][' '] = kSixtyTwoSpaces;
  return steps;
}

inline constexpr StepTable kSteps = BuildSteps();

}  // namespace code_match

// Tells the group codes "1" and "62" from all others while a code line arrives in pieces,
// holding only a few bytes of even the longest line.
class GroupCodeClassifier {
 public:
  void Feed(const char* data, std::size_t size) {
    // A table step per byte rather than branches: code lines are short and their
    // lengths and spaces vary, which branches would mispredict.
    for (std::size_t i = 0; i < size && state_ != code_match::kOther; ++i) {
      state_ = code_match::kSteps[state_][static_cast<unsigned char>(data[i])];
    }
  }

  GroupCode Result() const {
    using namespace code_match;
    if (state_ == kOne || state_ == kOneSpaces) return GroupCode::kText;
    if (state_ == kSixtyTwo || state_ == kSixtyTwoSpaces) return GroupCode::kColor;
    return GroupCode::kOther;
  }

 private:
  code_match::State state_ = code_match::kLeadingSpaces;
};

}  // namespace kalvoro
