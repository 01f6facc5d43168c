#pragma once

#include <array>
#include <cstddef>
#include <string_view>

namespace kalvoro {

// Keeps the first bytes of a value line that arrives in pieces, enough for a header
// variable's name or value; a longer line is marked as such.
class ShortValue {
 public:
  static constexpr std::size_t kCapacity = 32;

  void Feed(const char* data, std::size_t size) {
    for (std::size_t i = 0; i < size; ++i) {
      if (size_ == kCapacity) {
        too_long_ = true;
        return;
      }
      bytes_[size_++] = data[i];
    }
  }

  // True when the value is exactly `text`.
  bool Is(std::string_view text) const { return !too_long_ && std::string_view(bytes_.data(), size_) == text; }

  // The value without the spaces around it; empty for a value too long to keep.
  std::string_view Trimmed() const {
    if (too_long_) return {};
    std::string_view text(bytes_.data(), size_);
    while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
    while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
    return text;
  }

 private:
  std::array<char, kCapacity> bytes_{};
  std::size_t size_ = 0;
  bool too_long_ = false;
};

}  // namespace kalvoro
