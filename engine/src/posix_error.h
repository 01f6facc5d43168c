#pragma once

#include "kalvoro/file_services.h"

namespace kalvoro {

// The Windows error number of the same meaning as a POSIX errno value. Values without a
// close match map to a general failure, never to a raw errno that could collide with a
// Windows number of another meaning.
OsError WindowsErrorFromErrno(int errno_value);

}  // namespace kalvoro
