/*
 * Fills a list with the files of one directory that match the mask. A new directory or mask leads
 * to readDirectory, which empties the list, reads the folder, filters by the shown names, sorts,
 * and adds rows that carry the stored name beside the text.
 */
#include "kalvoro/toolkit/file_list_box.h"

#include <QRegularExpression>

#include "folder_reading.h"
#include "kalvoro/toolkit/directory_error.h"
#include "kalvoro/toolkit/file_name_text.h"
#include "list_row_delegate.h"

namespace kalvoro::toolkit {
namespace {

constexpr int kRowHeight = 13;

// The mask as a pattern over the names as shown, ignoring letter case as the file systems of
// Windows do.
QRegularExpression maskPattern(const QString& mask) {
  // The converted pattern is anchored, so the mask has to match the whole name: "*.txt" takes
  // "a.txt" but not "a.txt.bak".
  return QRegularExpression(QRegularExpression::wildcardToRegularExpression(mask),
                            QRegularExpression::CaseInsensitiveOption);
}

}  // namespace

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformItemSizes(true);
  setItemDelegate(new ListRowDelegate(kRowHeight, this));
}

void FileListBox::setMask(const QString& mask) {
  mask_ = mask;
  // A mask set before the directory is just stored, as readDirectory stops at an empty path.
  // Otherwise the rows are made anew and the selection is lost.
  readDirectory();
}

QString FileListBox::directory() const { return pathText(directoryPath_); }

void FileListBox::setDirectory(const QString& path) { setDirectoryPath(storedPath(path)); }

void FileListBox::setDirectoryPath(const QByteArray& path) {
  if (path == directoryPath_) {
    return;
  }
  // The path is kept even if reading fails, so setting the same path again does not retry.
  directoryPath_ = path;
  readDirectory();
}

bool FileListBox::selectStoredName(const QByteArray& name) {
  for (int row = 0; row < count(); ++row) {
    if (item(row)->data(StoredNameRole).toByteArray() == name) {
      item(row)->setSelected(true);
      // NoUpdate moves the current row without touching the selection, so rows selected earlier
      // stay selected.
      setCurrentRow(row, QItemSelectionModel::NoUpdate);
      return true;
    }
  }
  return false;
}

void FileListBox::readDirectory() {
  // Cleared before the read, so a failure leaves no rows of the previous directory.
  clear();
  if (directoryPath_.isEmpty()) {
    return;
  }
  QList<FolderEntry> entries;
  try {
    entries = systemFolderReader().readFolder(directoryPath_);
  } catch (const DirectoryError&) {
    // The directory list reports a directory it cannot enter; this list just stays empty.
    return;
  }
  const QRegularExpression mask = maskPattern(mask_);
  QList<QByteArray> names;
  for (const FolderEntry& entry : entries) {
    if (!entry.isFolder && mask.match(fileNameText(entry.name)).hasMatch()) {
      names.append(entry.name);
    }
  }
  sortStoredNames(names);
  for (const QByteArray& name : names) {
    auto* entry = new QListWidgetItem(fileNameText(name), this);
    entry->setData(StoredNameRole, name);
  }
}

}  // namespace kalvoro::toolkit
