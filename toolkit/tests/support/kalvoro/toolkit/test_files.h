#pragma once

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>
#include <QString>
#include <QStringList>

// Makes the files and directories that `entries` name below `directory`: "dir NAME" is
// a directory, "read-only NAME" a read-only file, any other entry a small file.
inline bool makeEntries(const QString& directory, const QStringList& entries) {
  const QDir base(directory);
  for (const QString& entry : entries) {
    if (entry.startsWith(QStringLiteral("dir "))) {
      if (!base.mkpath(entry.mid(4))) {
        return false;
      }
      continue;
    }
    const bool readOnly = entry.startsWith(QStringLiteral("read-only "));
    QFile file(base.filePath(readOnly ? entry.mid(10) : entry));
    if (!file.open(QIODevice::WriteOnly) || file.write("0\r\nEOF\r\n") < 0) {
      return false;
    }
    file.close();
    if (readOnly && !file.setPermissions(QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther)) {
      return false;
    }
  }
  return true;
}

// The texts of a list widget's entries, top to bottom.
template <typename List>
QStringList entryTexts(const List& list) {
  QStringList texts;
  for (int row = 0; row < list.count(); ++row) {
    texts.append(list.item(row)->text());
  }
  return texts;
}

// Makes a small file whose name is stored as the bytes `path`, which need not be UTF-8.
inline bool makeStoredFile(const QByteArray& path, const QByteArray& content) {
  const int descriptor = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (descriptor < 0) {
    return false;
  }
  const bool written = ::write(descriptor, content.constData(), static_cast<size_t>(content.size())) == content.size();
  return ::close(descriptor) == 0 && written;
}

// The content of the file whose name is stored as the bytes `path`.
inline QByteArray readStoredFile(const QByteArray& path) {
  QByteArray content;
  const int descriptor = ::open(path.constData(), O_RDONLY);
  if (descriptor < 0) {
    return content;
  }
  char buffer[4096];
  for (ssize_t count; (count = ::read(descriptor, buffer, sizeof buffer)) > 0;) {
    content.append(buffer, count);
  }
  ::close(descriptor);
  return content;
}

// Removes the folder stored as the bytes `folder` and the files in it, which Qt cannot do
// for names that are not UTF-8.
inline void removeStoredFolder(const QByteArray& folder) {
  if (DIR* directory = ::opendir(folder.constData())) {
    while (const dirent* entry = ::readdir(directory)) {
      ::unlink((folder + '/' + entry->d_name).constData());
    }
    ::closedir(directory);
  }
  ::rmdir(folder.constData());
}
