#pragma once

#include <QByteArray>
#include <QList>

namespace kalvoro::toolkit {

// Paths and names are kept as the file system stores them: the bytes of a POSIX name, which
// need not be UTF-8 on a disk copied from an old system; UTF-8 on Windows, whose names are
// Unicode. fileNameText shows them.

// One entry of a folder that the file selection controls may list.
struct FolderEntry {
  QByteArray name;
  bool isFolder = false;

  friend bool operator==(const FolderEntry&, const FolderEntry&) = default;
};

// One folder on the way from the root down to a folder: its path, and its name as the list
// shows it (the root's name is its path).
struct FolderStep {
  QByteArray path;
  QByteArray name;

  friend bool operator==(const FolderStep&, const FolderStep&) = default;
};

// How the file selection controls read folders.
class FolderReader {
 public:
  virtual ~FolderReader() = default;

  // The plain files and folders in the folder `path`, in no order; hidden entries and
  // everything else are left out. Throws DirectoryError when `path` cannot be entered.
  virtual QList<FolderEntry> readFolder(const QByteArray& path) const = 0;

  // The entry `name` in the folder `folder`.
  virtual QByteArray childPath(const QByteArray& folder, const QByteArray& name) const = 0;

  // The root, each folder below it down to `path`, and `path` itself.
  virtual QList<FolderStep> foldersDownTo(const QByteArray& path) const = 0;
};

// Qt's own folder reading, through QDir and QFileInfo, which serves Windows.
const FolderReader& qtFolderReader();

#ifndef Q_OS_WIN
// Folders read as stored, since Qt's own reading passes over every name that is not UTF-8.
const FolderReader& posixFolderReader();
#endif

// The reader of this system.
const FolderReader& systemFolderReader();

}  // namespace kalvoro::toolkit
