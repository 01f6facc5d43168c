/*
 * Builds a drawing by going round eight fixed pairs as often as needed, then adds the EOF pair and
 * the byte 0x1A, so equal counts give equal bytes.
 */
#include "sample_drawing.h"

#include <array>
#include <string_view>

namespace kalvoro::testing_support {

std::string SampleDrawing(std::size_t pairs) {
  // A literal is split where a letter such as e follows a hex escape, which would otherwise take
  // it in as one more digit.
  static constexpr std::array<std::string_view, 8> kPairs = {
      "  0\r\nTEXT\r\n",
      "  1\r\n\x9f" "e\xe7tiny plan %%c10 %%065 50%%\r\n",
      " 62\r\n     1\r\n",
      "  8\r\n62\r\n",
      "1\n\xa6\xa7 \xb5\xd6\n",
      " 62\r    -3\r",
      " 10\r\n123.45\r\n",
      " 62\r\n   256\r\n",
  };
  std::string drawing;
  for (std::size_t i = 0; i < pairs; ++i) drawing += kPairs[i % kPairs.size()];
  drawing += "  0\r\nEOF\r\n\x1a";
  return drawing;
}

}  // namespace kalvoro::testing_support
