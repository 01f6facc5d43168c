#pragma once

#include <string>

#include "kalvoro/convert.h"

namespace kalvoro::cli {

// What a conversion changed, in one line.
std::string DescribeChanges(const ConversionReport& report);

// What the drawing check found: texts left, texts that followed the drawing, its note.
std::string DescribeCheck(const ConversionReport& report);

// How many characters had no equivalent and on which lines the first of them were.
std::string DescribeUnmappable(const ConversionReport& report);

}  // namespace kalvoro::cli
