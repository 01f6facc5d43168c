#include "kalvoro/toolkit/directory_error.h"

namespace kalvoro::toolkit {

DirectoryError::DirectoryError(const QString& message) : std::runtime_error(message.toStdString()) {}

}  // namespace kalvoro::toolkit
