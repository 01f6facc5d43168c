#pragma once

#include <optional>
#include <string>

#include "file_outcome.h"
#include "kalvoro/convert.h"

namespace kalvoro::cli {

// The refusal that a real conversion of the drawing `path` would meet after reading it,
// in the order the conversion meets them: a folder it cannot write its temporary file in,
// a read-only drawing, a backup it cannot replace. Nothing when it would go through.
std::optional<Failure> ForecastRefusal(const std::string& path, const ConversionOptions& options);

}  // namespace kalvoro::cli
