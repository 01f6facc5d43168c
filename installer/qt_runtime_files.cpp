/*
 * Collects the names of the Qt files beside the program, first from the folder itself and then
 * from the known subfolders.
 */
#include "qt_runtime_files.h"

#include <QDir>
#include <QDirIterator>

namespace kalvoro::installer {

namespace {

// The folders that windeployqt fills for a widgets program: one per kind of plugin, and the
// translations.
const QStringList kDeployedFolders{
    QStringLiteral("generic"),
    QStringLiteral("iconengines"),
    QStringLiteral("imageformats"),
    QStringLiteral("networkinformation"),
    QStringLiteral("platforminputcontexts"),
    QStringLiteral("platforms"),
    QStringLiteral("styles"),
    QStringLiteral("tls"),
    QStringLiteral("translations"),
};

}  // namespace

QStringList qtRuntimeFiles(const QString& folder) {
  const QDir base(folder);
  QStringList found = base.entryList({QStringLiteral("*.dll"), QStringLiteral("qt.conf")},
                                     QDir::Files | QDir::Hidden | QDir::System);
  // A subfolder that does not exist simply yields no files.
  for (const QString& deployed : kDeployedFolders) {
    QDirIterator files(base.filePath(deployed), QDir::Files | QDir::Hidden | QDir::System,
                       QDirIterator::Subdirectories);
    while (files.hasNext()) {
      // The iterator returns paths that include the base folder; this cuts them down to names such
      // as "platforms/qwindows.dll", which installFiles can append to either folder.
      found << base.relativeFilePath(files.next());
    }
  }
  // Makes the order independent of how the file system lists its entries.
  found.sort();
  return found;
}

}  // namespace kalvoro::installer
