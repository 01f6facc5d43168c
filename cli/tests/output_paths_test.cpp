/*
 * Checks how the place of an output file is worked out. OutputPath turns a found drawing into a
 * path relative to the output folder, SplitOutputFolder parts that folder into what exists and
 * what is still to be made, and PathBelowRoot joins the missing part with the relative path.
 * RepeatedPaths then marks outputs that an earlier entry already has. Only the split needs real
 * folders, hence the scratch folder.
 */
#include "output_paths.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "scratch_folder.h"

namespace kalvoro::cli {
namespace {

using testing_support::ScratchFolder;

TEST(OutputPath, MirrorsTheTreeBelowEachArgument) {
  struct Case {
    std::string argument, found, expected;
  };
  // Where argument and found path are equal, the drawing was named itself and only its last
  // component stays. Otherwise the argument is cut off the front, with or without a trailing
  // slash: "archive/" and "archive/site/PLAN.DXF" give "site/PLAN.DXF". Results use "/" even for
  // paths with backslashes.
  const std::vector<Case> cases = {
      {"PLAN.DXF", "PLAN.DXF", "PLAN.DXF"},
      {"sub/PLAN.DXF", "sub/PLAN.DXF", "PLAN.DXF"},  // a file keeps its name, not its folder
      {"../other/PLAN.DXF", "../other/PLAN.DXF", "PLAN.DXF"},
      {"/archive/2020/PLAN.DXF", "/archive/2020/PLAN.DXF", "PLAN.DXF"},
      {"archive", "archive/PLAN.DXF", "PLAN.DXF"},
      {"archive", "archive/site/floor/PLAN.DXF", "site/floor/PLAN.DXF"},
      {"archive/", "archive/site/PLAN.DXF", "site/PLAN.DXF"},
      {".", "./site/PLAN.DXF", "site/PLAN.DXF"},
      {"../archive", "../archive/site/PLAN.DXF", "site/PLAN.DXF"},
      {"/archive", "/archive/site/PLAN.DXF", "site/PLAN.DXF"},
      {"v\xC3\xBDkresy", "v\xC3\xBDkresy/p\xC5\x99\xC3\xADzem\xC3\xAD.dxf", "p\xC5\x99\xC3\xADzem\xC3\xAD.dxf"},
#ifdef _WIN32
      {R"(C:\archive\PLAN.DXF)", R"(C:\archive\PLAN.DXF)", "PLAN.DXF"},
      {R"(C:\archive)", R"(C:\archive\site\PLAN.DXF)", "site/PLAN.DXF"},
      {R"(\\server\share\archive)", R"(\\server\share\archive\site\PLAN.DXF)", "site/PLAN.DXF"},
#endif
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument + " -> " + c.found);
    EXPECT_EQ(OutputPath(c.argument, c.found), c.expected);
  }
}

// Only the folders that are not there yet are left to the run to make.
TEST(SplitOutputFolder, LeavesTheMissingFoldersToTheRun) {
  ScratchFolder scratch;
  std::filesystem::create_directory(kalvoro::PathFromUtf8(scratch / "out"));
  struct Case {
    std::string folder, existing, missing;
  };
  // Only "out" exists in the scratch folder, so each split falls after it or, for "new/", after
  // the scratch folder itself. A trailing slash adds no empty folder to either part.
  const std::vector<Case> cases = {
      {scratch / "out", scratch / "out", ""},
      {scratch / "out/", scratch / "out", ""},
      {scratch / "out/new", scratch / "out", "new"},
      {scratch / "out/new/deeper", scratch / "out", "new/deeper"},
      {scratch / "new/", scratch.path(), "new"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const OutputRoot root = SplitOutputFolder(c.folder);
    EXPECT_EQ(kalvoro::PathFromUtf8(root.existing), kalvoro::PathFromUtf8(c.existing).lexically_normal());
    EXPECT_EQ(root.missing, c.missing);
  }
  // The result is relative to the existing part, so "out" does not appear in it; only the missing
  // folders are put in front.
  EXPECT_EQ(PathBelowRoot({"out", ""}, "site/a.dxf"), "site/a.dxf");
  EXPECT_EQ(PathBelowRoot({".", "new/deeper"}, "site/a.dxf"), "new/deeper/site/a.dxf");
}

TEST(RepeatedPaths, MarksEveryLaterMentionOfAnOutputPath) {
  // Empty paths are not marked however often they occur, and "A.dxf" counts as different from
  // "a.dxf".
  EXPECT_EQ(RepeatedPaths({"a.dxf", "site/a.dxf", "a.dxf", "", "", "site/a.dxf", "A.dxf"}),
            (std::vector<bool>{false, false, true, false, false, true, false}));
}

}  // namespace
}  // namespace kalvoro::cli
