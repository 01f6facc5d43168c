/*
 * Holds the sample drawing, its expected conversion and the helpers that conversion tests share to
 * run a pass in a scratch folder and check a failed one.
 */
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "kalvoro/convert.h"
#include "scratch_folder.h"

namespace kalvoro::testing_support {

inline constexpr char kTemporary[] = "tremol.&&&";
inline const std::string kOriginal = "  0\r\nTEXT\r\n  1\r\n\x9F\x65\xE7tiny\r\n 62\r\n     1\r\n\x1a";
// Against kOriginal, text bytes 9F and E7 become E8 and 9A, colour 1 becomes 11, and the final 1A
// is dropped.
inline const std::string kConverted = "  0\r\nTEXT\r\n  1\r\n\xE8\x65\x9Atiny\r\n 62\r\n11\r\n";

inline ConversionOptions WithBackup(bool backup) {
  ConversionOptions options;
  options.backup = backup;
  return options;
}

inline void ConvertIn(const ScratchFolder& folder, const std::string& name, bool backup = true) {
  Convert(name, folder.path(), WithBackup(backup), {});
}

// Everything that must hold when a conversion failed: the input as it was, no backup.
inline void ExpectUntouched(const ScratchFolder& folder, const std::string& name) {
  EXPECT_EQ(folder.Read(name), kOriginal);
  // Keeps the dot, so "a.dxf" gives "a.old"; without a dot, npos + 1 wraps to 0 and leaves just
  // "old".
  EXPECT_FALSE(folder.Exists(name.substr(0, name.rfind('.') + 1) + "old"));
}

}  // namespace kalvoro::testing_support
