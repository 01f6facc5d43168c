#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace kalvoro {

// The name every pass creates its converted drawing under, in the drawing's folder.
inline constexpr std::string_view kTemporaryName = "tremol.&&&";
// Every file the pass makes for itself ends so; no drawing may.
inline constexpr std::string_view kWorkSuffix = ".&&&";

// The name up to and including its last dot; a name without a dot gets one.
std::string StemOf(std::string_view name);

bool EqualIgnoringCase(std::string_view a, std::string_view b);

// The files whose backups conversions make: drawings, named *.dxf in any letter case. A
// PLAN.dwg beside PLAN.dxf, as CAD programs export them, never gets a PLAN.old of its own.
bool IsDrawingName(std::string_view name);

// Where a drawing rewritten in place keeps its whole original until the rewrite is on disk:
// named after the whole name, so that PLAN.dxf and PLAN.DXF never share one. `longest` is
// the longest name the folder holds.
std::string KeptName(std::string_view name, std::size_t longest);

// A backup is written under this name and renamed into place once it is complete.
std::string StagingName(const std::string& backup, std::size_t longest);

// A copy or conversion written into an output folder has this name until it is complete.
std::string OutputWorkingName(std::string_view name, std::size_t longest);

// Throws ENameRefused for a name of the converter's own working files, which no pass reads.
void RefuseWorkingName(std::string_view name);

// Throws ENameRefused for a name that no pass may rewrite: one of its own working files, or
// one equal to its own backup name.
void RefuseUnsafeName(std::string_view name);

// The drawing whose original a restore named `name` puts back. `name` may be the drawing
// itself or its backup (PLAN.old); `folder` lists every file of its folder. The drawing is
// the one file of the folder that is a drawing and whose backup name is `name`'s, in any
// letter case; a drawing named outright must be one of them.
struct DrawingOfRestore {
  std::string drawing;                  // empty when there is none or more than one
  std::vector<std::string> candidates;  // every drawing of the folder with that backup name
};
DrawingOfRestore FindDrawingOfRestore(std::string_view name, const std::vector<std::string>& folder);

}  // namespace kalvoro
