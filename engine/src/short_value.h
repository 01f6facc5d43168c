#pragma once

#include <array>
#include <cstddef>
#include <cstring>
#include <string_view>

#include "copy_padding.h"

namespace kalvoro {

// `text` without the spaces around it, as a value of a group code is compared.
inline std::string_view WithoutSurroundingSpaces(std::string_view text) {
  while (!text.empty() && text.front() == ' ') text.remove_prefix(1);
  while (!text.empty() && text.back() == ' ') text.remove_suffix(1);
  return text;
}

// Keeps the first bytes of a value line that arrives in pieces, enough for a header
// variable's name or value; a longer line is marked as such.
class ShortValue {
 public:
  static constexpr std::size_t kCapacity = 32;

  void Feed(const char* data, std::size_t size) {
    if (too_long_) return;
    if (size > kCapacity - size_) {
      too_long_ = true;
      return;
    }
    std::memcpy(bytes_.data() + size_, data, size);
    size_ += size;
  }

  // The same for a piece that stays readable kCopyPadding bytes past its end, as the input
  // reader's are: every group code 0 value goes through here, and a short piece is copied
  // with one fixed-size move rather than a call to memcpy.
  void FeedPadded(const char* data, std::size_t size) {
    if (too_long_ || size > kCopyPadding) return Feed(data, size);
    if (size > kCapacity - size_) {
      too_long_ = true;
      return;
    }
    std::memcpy(bytes_.data() + size_, data, kCopyPadding);
    size_ += size;
  }

  // True when the value is exactly `text`.
  bool Is(std::string_view text) const { return !too_long_ && std::string_view(bytes_.data(), size_) == text; }

  // The value without the spaces around it; empty for a value too long to keep.
  std::string_view Trimmed() const {
    if (too_long_) return {};
    return WithoutSurroundingSpaces({bytes_.data(), size_});
  }

 private:
  std::array<char, kCapacity + kCopyPadding> bytes_;  // with room for a padded piece's move
  std::size_t size_ = 0;
  bool too_long_ = false;
};

}  // namespace kalvoro
