#include "drawing_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace kalvoro {
namespace {

TEST(FindDrawingOfRestore, FindsTheOneDrawingOfABackupOrOfItsOwnName) {
  struct Case {
    std::string name;
    std::vector<std::string> folder;
    std::string drawing;
    std::vector<std::string> candidates;
  };
  const Case cases[] = {
      {"PLAN.old", {"PLAN.DXF", "PLAN.old"}, "PLAN.DXF", {"PLAN.DXF"}},
      // The stem is matched in any letter case, and so is the backup's "old".
      {"PLAN.old", {"plan.Dxf", "PLAN.old"}, "plan.Dxf", {"plan.Dxf"}},
      {"plan.OLD", {"PLAN.dxf"}, "PLAN.dxf", {"PLAN.dxf"}},
      {"a.b.old", {"a.b.dxf", "a.dxf", "a.b.c.dxf"}, "a.b.dxf", {"a.b.dxf"}},
      // Files of other kinds beside a drawing are no drawings of its backup.
      {"PLAN.old", {"PLAN.dwg", "PLAN.DXF", "PLAN.bak"}, "PLAN.DXF", {"PLAN.DXF"}},
      {"PLAN.old", {"PLAN.dwg", "PLAN.old"}, "", {}},
      {"PLAN.old", {"PLAN.dxf", "PLAN.DXF"}, "", {"PLAN.DXF", "PLAN.dxf"}},
      {"PLAN.old", {"plan.dxf", "PLAN.DXF", "Plan.Dxf"}, "", {"PLAN.DXF", "Plan.Dxf", "plan.dxf"}},
      // A drawing named outright must be one of the drawings with its backup name.
      {"PLAN.DXF", {"PLAN.DXF", "PLAN.old"}, "PLAN.DXF", {"PLAN.DXF"}},
      {"PLAN.DXF", {"PLAN.DXF", "plan.dxf"}, "", {"PLAN.DXF", "plan.dxf"}},
      {"PLAN.DXF", {"PLAN.old"}, "", {}},
      // A system that ignores letter case finds PLAN.DXF under plan.dxf; the listing names it.
      {"plan.dxf", {"PLAN.DXF"}, "PLAN.DXF", {"PLAN.DXF"}},
      // A file named outright is restored whatever its extension, as it was converted.
      {"PLAN.txt", {"PLAN.txt", "PLAN.old"}, "PLAN.txt", {"PLAN.txt"}},
      {"PLAN.txt", {"PLAN.txt", "PLAN.dxf"}, "", {"PLAN.dxf", "PLAN.txt"}},
      {"PLAN", {"PLAN", "PLAN.old"}, "PLAN", {"PLAN"}},
      {"PLAN.old", {"PLAN", "PLAN.old"}, "", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DrawingOfRestore found = FindDrawingOfRestore(c.name, c.folder);
    EXPECT_EQ(found.drawing, c.drawing);
    EXPECT_EQ(found.candidates, c.candidates);
  }
}

}  // namespace
}  // namespace kalvoro
