/*
 * Lists folders and builds paths through QDir and QFileInfo, turning stored bytes into text with
 * pathText on the way in and back with storedPath on the way out. The reader holds no state, so
 * one shared instance is enough. On Windows it is also the system's reader.
 */
#include <QDir>
#include <QFileInfo>

#include "folder_reading.h"
#include "kalvoro/toolkit/directory_error.h"
#include "kalvoro/toolkit/file_name_text.h"

namespace kalvoro::toolkit {
namespace {

class QtFolderReader final : public FolderReader {
 public:
  QList<FolderEntry> readFolder(const QByteArray& path) const override {
    const QDir folder(pathText(path));
    // A missing folder is not readable either, so this test comes first to give the right error.
    if (!folder.exists()) {
      throw noSuchDirectory(path);
    }
    if (!folder.isReadable()) {
      throw directoryAccessDenied(path);
    }
    // Without QDir::Hidden and QDir::System, Qt leaves out what the system hides: names
    // starting with "." on POSIX, the hidden attribute on Windows, and links that lead nowhere.
    QList<FolderEntry> entries;
    for (const QFileInfo& entry : folder.entryInfoList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot)) {
      entries.append({storedPath(entry.fileName()), entry.isDir()});
    }
    return entries;
  }

  QByteArray childPath(const QByteArray& folder, const QByteArray& name) const override {
    return storedPath(QDir(pathText(folder)).filePath(pathText(name)));
  }

  QList<FolderStep> foldersDownTo(const QByteArray& path) const override {
    QList<FolderStep> steps;
    // Without the trailing slash that cleanPath drops, "C:/a/" yields the name "a" below instead
    // of an empty one.
    QString folder = QDir::cleanPath(pathText(path));
    while (!QDir(folder).isRoot()) {
      const QFileInfo step(folder);
      // The walk goes upwards, so prepending leaves the root first: "C:/a/b", then "C:/a", then
      // "C:/".
      steps.prepend({storedPath(folder), storedPath(step.fileName())});
      // A path that is its own parent without being a root, such as ".", would otherwise loop
      // forever.
      if (step.path() == folder) {
        return steps;
      }
      folder = step.path();
    }
    steps.prepend({storedPath(folder), storedPath(folder)});
    return steps;
  }
};

}  // namespace

const FolderReader& qtFolderReader() {
  static const QtFolderReader reader;
  return reader;
}

#ifdef Q_OS_WIN
const FolderReader& systemFolderReader() { return qtFolderReader(); }
#endif

}  // namespace kalvoro::toolkit
