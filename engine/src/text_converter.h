#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "output_buffer.h"

namespace kalvoro {

// Translates one text value that arrives in pieces of any size; the result does not
// depend on where the pieces are cut. ConvertText and the file pass both use it.
class TextConverter {
 public:
  explicit TextConverter(std::string_view direction);

  void Feed(const char* data, std::size_t size, OutputBuffer& out);

  // Ends the value: writes what is still held back and returns whether the value's bytes
  // changed. The converter is then ready for the next value.
  bool Finish(OutputBuffer& out);

 private:
  void Drain(OutputBuffer& out, bool at_end);
  void PutTranslated(unsigned char byte, OutputBuffer& out);
  void HoldPercent(OutputBuffer& out);
  void ReleasePercent(OutputBuffer& out);
  void Drop(std::size_t count);

  const ByteTable& table_;
  bool resolves_codes_;
  // Unread input from a '%' on, until a control code can be decided: at most "%%" with
  // four digits and the character after them.
  std::array<unsigned char, 8> pending_{};
  std::size_t pending_size_ = 0;
  // The last output byte, a '%', kept back because a following "%%c" may take it away.
  bool holds_percent_ = false;
  bool changed_ = false;
};

}  // namespace kalvoro
