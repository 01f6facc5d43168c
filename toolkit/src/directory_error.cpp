/*
 * Builds directory exceptions whose text starts with the path decoded for display; toStdString
 * stores it as UTF-8, which is how Application::showException reads it back.
 */
#include "kalvoro/toolkit/directory_error.h"

#include "kalvoro/toolkit/file_name_text.h"

namespace kalvoro::toolkit {

DirectoryError::DirectoryError(const QString& message) : std::runtime_error(message.toStdString()) {}

DirectoryError noSuchDirectory(const QByteArray& path) {
  return DirectoryError(pathText(path) + QStringLiteral(": no such directory"));
}

DirectoryError directoryAccessDenied(const QByteArray& path) {
  return DirectoryError(pathText(path) + QStringLiteral(": access denied"));
}

}  // namespace kalvoro::toolkit
