#pragma once

#include <QByteArray>
#include <QString>

#include <stdexcept>

namespace kalvoro::toolkit {

// A directory that the file selection controls cannot enter.
class DirectoryError : public std::runtime_error {
 public:
  explicit DirectoryError(const QString& message);
};

// The errors of a directory, stored as `path`, that does not exist or may not be read.
DirectoryError noSuchDirectory(const QByteArray& path);
DirectoryError directoryAccessDenied(const QByteArray& path);

}  // namespace kalvoro::toolkit
