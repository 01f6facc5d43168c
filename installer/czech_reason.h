#pragma once

#include <QString>
#include <system_error>

namespace kalvoro::installer {

// The system's reason for a failed step, said in Czech like the rest of the window; a reason
// without a Czech wording is given with its number.
QString czechReason(const std::error_code& error);

}  // namespace kalvoro::installer
