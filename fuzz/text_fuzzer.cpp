// Compares the text conversion with the reference on any text, in both directions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "kalvoro/text.h"
#include "reference/reference_model.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // The first byte chooses the direction and the tables, the rest is the text.
  const std::string direction = (data[0] & 1) != 0 ? "lw" : "wl";
  const kalvoro::CharTables tables = (data[0] & 2) != 0 ? kalvoro::CharTables::kComplete : kalvoro::CharTables::kClassic;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  std::string converted = text;
  kalvoro::ConvertText(direction, converted, tables);
  if (converted != kalvoro::reference::ConvertText(direction, text, tables)) std::abort();
  return 0;
}
