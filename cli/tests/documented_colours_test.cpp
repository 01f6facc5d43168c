#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <string>

#include "kalvoro/color.h"

namespace {

std::string ReadSource(const std::string& path) {
  std::ifstream in(std::string(KALVORO_SOURCE_DIR) + "/" + path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The colour numbers that a conversion changes, as the README's table lists them, made from
// the engine's own mapping: a SPIRIT number and the AutoCAD number it becomes.
std::string ReadmeTable() {
  std::string table = "| SPIRIT | AutoCAD |\n|---|---|\n";
  for (std::int32_t spirit = 0; spirit < 256; ++spirit) {
    const std::int32_t autocad = kalvoro::ConvertColor("sa", spirit);
    if (autocad != spirit) table += "| " + std::to_string(spirit) + " | " + std::to_string(autocad) + " |\n";
  }
  return table;
}

// The same pairs in one line of the manual page.
std::string ManualLine() {
  std::string line;
  for (std::int32_t spirit = 0; spirit < 256; ++spirit) {
    const std::int32_t autocad = kalvoro::ConvertColor("sa", spirit);
    if (autocad != spirit) line += (line.empty() ? "" : ", ") + std::to_string(spirit) + " = " + std::to_string(autocad);
  }
  return line + ".\n";
}

TEST(DocumentedColours, TheTableIsTheOneTheEngineConvertsBy) {
  // Each pair also holds backwards, so that one table serves both directions.
  for (std::int32_t spirit = 0; spirit < 256; ++spirit) {
    const std::int32_t autocad = kalvoro::ConvertColor("sa", spirit);
    if (autocad != spirit) {
      EXPECT_EQ(kalvoro::ConvertColor("as", autocad), spirit) << spirit;
    }
  }
  EXPECT_NE(ReadSource("README.md").find(ReadmeTable()), std::string::npos)
      << "The README's colour table differs from the engine's; it should read:\n" << ReadmeTable();
  EXPECT_NE(ReadSource("packaging/kalvoro-cli.1").find(ManualLine()), std::string::npos)
      << "The manual page's colour line differs from the engine's; it should read:\n" << ManualLine();
}

}  // namespace
