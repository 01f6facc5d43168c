#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "kalvoro/convert.h"
#include "output_buffer.h"

namespace kalvoro {

// Which header variable a value belongs to, known from the name pair before it.
enum class HeaderVariable { kNone, kVersion, kCodePage };

HeaderVariable IdentifyHeaderVariable(std::string_view name);

// The $DWGCODEPAGE value that names the code page a direction converts into.
std::string_view TargetCodePageName(std::string_view direction);

// Watches what a pass reads to judge the drawing: its header's version and code page, and
// in its text values whether they are UTF-8 and at which code page's codes their Czech and
// Slovak letters sit. Everything it keeps adds up over the values, in any pieces.
class DrawingCheck {
 public:
  // `unmappable` marks the codes that the pass turns into spaces, or is null when the pass
  // does not translate texts.
  explicit DrawingCheck(const ByteTable* unmappable);

  // What one byte adds to the counts, three counts packed into one word.
  using Counts = std::array<std::uint64_t, 256>;

  // Notes the $ACADVER value; true when it names a version that writes UTF-8 (AutoCAD 2007,
  // AC1021, or later), which decides the verdict at once.
  bool NoteVersion(std::string_view trimmed_value);

  void NoteCodePage(std::string_view trimmed_value) {
    code_page_noted_ = true;
    code_page_.assign(trimmed_value);
  }

  // One text value, fed in pieces; returns the number of its characters without an equivalent.
  void Feed(const char* data, std::size_t size);
  std::uint64_t EndValue();

  // Adds what another check noted of the input after this one's.
  void Add(const DrawingCheck& later);

  // The verdict and its reason from everything noted.
  void Judge(const ConversionOptions& options, ConversionReport& report) const;

 private:
  void CheckUtf8(const char* data, std::size_t size);
  void StepUtf8(unsigned char byte);

  Counts counts_;
  bool modern_version_ = false;
  bool code_page_noted_ = false;
  std::string code_page_;
  // UTF-8: continuation bytes still expected, and the range the next one must lie in.
  unsigned utf8_needed_ = 0;
  unsigned char utf8_low_ = 0x80;
  unsigned char utf8_high_ = 0xBF;
  bool utf8_invalid_ = false;
  bool utf8_multibyte_ = false;
  std::uint64_t latin2_letters_ = 0;
  std::uint64_t cp1250_letters_ = 0;
  std::uint64_t value_unmappable_ = 0;
};

}  // namespace kalvoro
