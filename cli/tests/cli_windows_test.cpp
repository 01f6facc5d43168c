#include <windows.h>

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "cli_runner.h"
#include "scratch_folder.h"

namespace {

using namespace kalvoro::testing_support;

// `text` in the console's OEM code page, as cmd.exe writes `dir /b > list.txt`; nothing
// when that code page lacks one of its letters.
std::optional<std::string> InOemCodePage(const std::wstring& text) {
  BOOL lossy = FALSE;
  const int size = WideCharToMultiByte(GetOEMCP(), 0, text.data(), static_cast<int>(text.size()), nullptr, 0,
                                       nullptr, &lossy);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  WideCharToMultiByte(GetOEMCP(), 0, text.data(), static_cast<int>(text.size()), bytes.data(), size, nullptr,
                      &lossy);
  if (lossy) return std::nullopt;
  return bytes;
}

TEST(KalvoroCliWindows, TakesAListInTheConsolesOemCodePage) {
  const std::optional<std::string> list = InOemCodePage(L"pl\u00E1n.dxf\r\nb\u00E9da.dxf\r\n");
  if (!list) GTEST_SKIP() << "the OEM code page " << GetOEMCP() << " has no letter a or e with acute";
  ScratchFolder folder;
  folder.Write("pl\xC3\xA1n.dxf", kCliOriginal);
  folder.Write("b\xC3\xA9" "da.dxf", kCliOriginal);
  folder.Write("list.txt", *list);
  const CliResult result = RunCli(folder, "--files-from=list.txt -q --no-backup");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(folder.Read("pl\xC3\xA1n.dxf"), kCliConverted);
  EXPECT_EQ(folder.Read("b\xC3\xA9" "da.dxf"), kCliConverted);
}

}  // namespace
