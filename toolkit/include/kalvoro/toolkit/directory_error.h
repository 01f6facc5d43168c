#pragma once

#include <QString>

#include <stdexcept>

namespace kalvoro::toolkit {

// A directory that the file selection controls cannot enter.
class DirectoryError : public std::runtime_error {
 public:
  explicit DirectoryError(const QString& message);
};

}  // namespace kalvoro::toolkit
