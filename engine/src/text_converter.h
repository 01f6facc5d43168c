#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "kalvoro/charset.h"
#include "output_buffer.h"

namespace kalvoro {

// 1 for every code from 0x80 up that the table of `direction` has no entry for (which a
// text conversion turns into a space), 0 for every other code.
const ByteTable& UnmappableCodes(std::string_view direction, CharTables tables = CharTables::kClassic);

// Translates one text value that arrives in pieces of any size; the result does not
// depend on where the pieces are cut. ConvertText and the file pass both use it.
class TextConverter {
 public:
  // With `control_codes` off, "%%" codes are not resolved in either direction (for names).
  // With the complete tables "%%c" is left as it is written.
  explicit TextConverter(std::string_view direction, bool control_codes = true,
                         CharTables tables = CharTables::kClassic);

  void Feed(const char* data, std::size_t size, OutputBuffer& out);

  // Ends the value: writes what is still held back and returns whether the value's bytes
  // changed. The converter is then ready for the next value.
  bool Finish(OutputBuffer& out);

  // The "%%" codes resolved since the converter was made.
  std::uint64_t control_codes_resolved() const { return control_codes_resolved_; }

  // The characters without an equivalent, written as spaces, since the last call: those of
  // the text and those that resolved codes stood for.
  std::uint64_t TakeUnmappable() {
    const std::uint64_t count = unmappable_;
    unmappable_ = 0;
    return count;
  }

 private:
  void Drain(OutputBuffer& out, bool at_end);
  void PutTranslated(unsigned char byte, OutputBuffer& out);
  void HoldPercent(OutputBuffer& out);
  void ReleasePercent(OutputBuffer& out);
  void Drop(std::size_t count);

  const ByteTable& table_;
  const ByteTable& unmappable_codes_;
  bool resolves_codes_;
  bool resolves_diameter_;
  std::uint64_t control_codes_resolved_ = 0;
  std::uint64_t unmappable_ = 0;
  // Unread input from a '%' on, until a control code can be decided: at most "%%" with
  // four digits and the character after them.
  std::array<unsigned char, 8> pending_{};
  std::size_t pending_size_ = 0;
  // The last output byte, a '%', kept back because a following "%%c" may take it away.
  bool holds_percent_ = false;
  bool changed_ = false;
};

}  // namespace kalvoro
