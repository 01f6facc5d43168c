#pragma once

#include <array>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <cstring>

namespace kalvoro {

// What a pass does with the value of a group code.
enum class GroupCode {
  kText,          // 1: a text value, "%%" codes included
  kTextChunk,     // 3: more text or a name; the value of $DWGCODEPAGE in the header
  kName,          // a name or another text value without "%%" codes
  kColor,         // 62
  kVariableName,  // 9: the name of the header variable whose value follows
  kStructure,     // 0: what follows, as SECTION opens a section
  kOther,
};

namespace code_kinds {

// Group codes have at most four digits.
inline constexpr int kNumbers = 10000;

constexpr GroupCode KindOf(int number) {
  switch (number) {
    case 0: return GroupCode::kStructure;
    case 1: return GroupCode::kText;
    case 3: return GroupCode::kTextChunk;
    case 9: return GroupCode::kVariableName;
    case 62: return GroupCode::kColor;
    // Prompts and tags, line type, style and layer names, comments, and the strings,
    // application and layer names of extended data.
    case 2: case 4: case 6: case 7: case 8: case 999: case 1000: case 1001: case 1003:
      return GroupCode::kName;
    default: break;
  }
  // Arbitrary text (300-309), layout names (410-419), colour names (430-439), more text (470-479).
  const bool text_range = (number >= 300 && number <= 309) || (number >= 410 && number <= 419) ||
                          (number >= 430 && number <= 439) || (number >= 470 && number <= 479);
  return text_range ? GroupCode::kName : GroupCode::kOther;
}

constexpr std::array<GroupCode, kNumbers> BuildKinds() {
  std::array<GroupCode, kNumbers> kinds{};
  for (int number = 0; number < kNumbers; ++number) kinds[static_cast<std::size_t>(number)] = KindOf(number);
  return kinds;
}

inline constexpr std::array<GroupCode, kNumbers> kKinds = BuildKinds();

// A code line is matched by one table step per byte: spaces, a lone zero or up to four
// digits without a leading zero, spaces.
enum State : unsigned char { kLeadingSpaces, kZero, kDigit1, kDigit2, kDigit3, kDigit4, kTrailingSpaces, kOther, kStates };
using StepTable = std::array<std::array<State, 256>, kStates>;

constexpr StepTable BuildSteps() {
  StepTable steps{};
  for (auto& row : steps) row.fill(kOther);
  steps[kLeadingSpaces][' '] = kLeadingSpaces;
  steps[kLeadingSpaces]['0'] = kZero;
  for (const State state : {kZero, kDigit1, kDigit2, kDigit3, kDigit4, kTrailingSpaces}) steps[state][' '] = kTrailingSpaces;
  for (unsigned char digit = '0'; digit <= '9'; ++digit) {
    if (digit != '0') steps[kLeadingSpaces][digit] = kDigit1;
    steps[kDigit1][digit] = kDigit2;
    steps[kDigit2][digit] = kDigit3;
    steps[kDigit3][digit] = kDigit4;
  }
  return steps;
}

inline constexpr StepTable kSteps = BuildSteps();

// The states in which the last byte was a digit of the number, and those that end a number.
inline constexpr std::array<bool, kStates> kAddsDigit = {false, false, true, true, true, true, false, false};
inline constexpr std::array<bool, kStates> kComplete = {false, true, true, true, true, true, true, false};

}  // namespace code_kinds

// The meaning of a group code number, or of -1 for a code line that is no plain number.
inline GroupCode KindOfGroupCode(int number) {
  return number >= 0 && number < code_kinds::kNumbers ? code_kinds::kKinds[static_cast<std::size_t>(number)]
                                                       : GroupCode::kOther;
}

// Reads the number of a code line while it arrives in pieces, holding only a few bytes of
// even the longest line: spaces around it are allowed, leading zeros, signs and tabs are
// not, since the codes are compared as whole texts ("01" is not "1").
class GroupCodeClassifier {
 public:
  void Feed(const char* data, std::size_t size) {
    // A table step per byte rather than branches: code lines are short and their
    // lengths and spaces vary, which branches would mispredict.
    using namespace code_kinds;
    for (std::size_t i = 0; i < size && state_ != kOther; ++i) {
      const auto byte = static_cast<unsigned char>(data[i]);
      state_ = kSteps[state_][byte];
      number_ = kAddsDigit[state_] ? number_ * 10 + (byte - '0') : number_;
    }
  }

  // The code's number, or -1.
  int Number() const { return code_kinds::kComplete[state_] ? static_cast<int>(number_) : -1; }

  GroupCode Result() const {
    return code_kinds::kComplete[state_] ? code_kinds::kKinds[number_] : GroupCode::kOther;
  }

 private:
  code_kinds::State state_ = code_kinds::kLeadingSpaces;
  unsigned number_ = 0;  // below 10000, since a fifth digit ends the match
};

// The kind of a whole code line, remembered by its bytes: a drawing writes a few dozen
// codes, each the same way every time, so nearly every line is one seen before.
class GroupCodeMemo {
 public:
  GroupCodeMemo() { entries_.fill({0, GroupCode::kOther}); }

  // The line [line, line + size) stays readable for eight bytes from `line`.
  GroupCode KindOf(const char* line, std::size_t size) {
    if (size == 0 || size >= 8) return Classify(line, size);
    // The line's bytes, with its size in the byte that no line of up to seven bytes uses.
    std::uint64_t key;
    std::memcpy(&key, line, sizeof key);
    const unsigned unused = 64 - 8 * static_cast<unsigned>(size);
    if constexpr (std::endian::native == std::endian::little) {
      key = (key << unused) >> unused | std::uint64_t{size} << 56;
    } else {
      key = (key >> unused) << unused | size;
    }
    Entry& entry = entries_[(key * 0x9E3779B97F4A7C15ULL) >> (64 - kIndexBits)];
    if (entry.key != key) entry = {key, Classify(line, size)};
    return entry.kind;
  }

 private:
  static constexpr unsigned kIndexBits = 6;

  struct Entry {
    std::uint64_t key;  // 0, which no line has, while the entry is free
    GroupCode kind;
  };

  static GroupCode Classify(const char* line, std::size_t size) {
    GroupCodeClassifier code;
    code.Feed(line, size);
    return code.Result();
  }

  std::array<Entry, std::size_t{1} << kIndexBits> entries_;
};

}  // namespace kalvoro
