#pragma once

#include <string>

#include "kalvoro/convert.h"
#include "kalvoro/restore.h"

namespace kalvoro::cli {

// What a conversion changed, in one line.
std::string DescribeChanges(const ConversionReport& report);

// What the drawing check found: texts left, texts that followed the drawing, its note.
std::string DescribeCheck(const ConversionReport& report);

// That the earlier backup of the drawing `path` was replaced, or in a dry run would be.
std::string DescribeReplacedBackup(const std::string& path, bool dry_run);

// Where a run with an output folder put the drawing: its conversion, or for a drawing left
// unchanged (`copied`) the drawing as it is, in the file `output`. A dry run's line says the
// same, marked as a dry run's.
std::string DescribeOutput(const std::string& output, bool copied);

// Where a restore took the drawing's original from, and what it could not put back.
std::string DescribeRestore(const RestoreReport& report);

// How many characters had no equivalent and on which lines the first of them were.
std::string DescribeUnmappable(const ConversionReport& report);

}  // namespace kalvoro::cli
