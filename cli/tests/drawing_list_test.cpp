/*
 * Checks how StepFor settles one entry of a folder walk from its name and three flags: take it,
 * enter it or skip it. The cases form a table that a single loop runs through, and since the flags
 * are passed in by hand, no file system is touched.
 */
#include "drawing_list.h"

#include <gtest/gtest.h>

#include <string_view>

namespace kalvoro::cli {
namespace {

TEST(StepFor, EntersFoldersButNoLinksAndTakesDrawingsButNoHiddenEntries) {
  struct Case {
    std::string_view name;
    bool folder, hidden, link;
    WalkStep expected;
  };
  // A folder's extension plays no part: "sub.dxf" is entered just as "sub" is. The link flag
  // matters for folders alone, turning kEnter into kSkip while a linked drawing stays at kTake.
  const Case cases[] = {
      {"plan.dxf", false, false, false, WalkStep::kTake},
      {"PLAN.DXF", false, false, false, WalkStep::kTake},
      {"plan.Dxf", false, false, true, WalkStep::kTake},  // a link to a drawing is the drawing
      {"plan.dxf.bak", false, false, false, WalkStep::kSkip},
      {"dxf", false, false, false, WalkStep::kSkip},
      {"notes.txt", false, false, false, WalkStep::kSkip},
      {".plan.dxf", false, false, false, WalkStep::kSkip},
      {"plan.dxf", false, true, false, WalkStep::kSkip},  // hidden or system attribute
      {"sub", true, false, false, WalkStep::kEnter},
      {"sub.dxf", true, false, false, WalkStep::kEnter},
      {".git", true, false, false, WalkStep::kSkip},
      {"$RECYCLE.BIN", true, true, false, WalkStep::kSkip},
      {"System Volume Information", true, true, false, WalkStep::kSkip},
      {"junction", true, false, true, WalkStep::kSkip},  // a junction or a link to a folder
      {"loop.dxf", true, false, true, WalkStep::kSkip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(StepFor(c.name, c.folder, c.hidden, c.link), c.expected);
  }
}

}  // namespace
}  // namespace kalvoro::cli
