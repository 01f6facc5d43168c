#pragma once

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
