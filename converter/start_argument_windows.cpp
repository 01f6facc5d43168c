#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QStringList>

#include "start_argument.h"

// Windows hands the narrow argument over in the ANSI code page, which may not hold the
// drawing's name; Qt keeps the arguments as Windows gave them, in UTF-16, and the toolkit
// stores names in UTF-8 there.
QByteArray EnterStartArgument(const char*) {
  const QFileInfo given(QCoreApplication::arguments().value(1));
  if (given.isDir()) {
    QDir::setCurrent(given.filePath());
    return {};
  }
  return QDir::setCurrent(given.absolutePath()) ? given.fileName().toUtf8() : QByteArray();
}
