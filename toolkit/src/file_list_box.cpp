#include "kalvoro/toolkit/file_list_box.h"

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

#include <QFile>

#include <memory>

#include "kalvoro/toolkit/file_name_text.h"
#include "list_row_delegate.h"

namespace kalvoro::toolkit {
namespace {

constexpr int kRowHeight = 13;

bool isPlainFile(const QByteArray& path) {
  struct stat st {};
  return stat(path.constData(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

FileListBox::FileListBox(QWidget* parent) : QListWidget(parent) {
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setUniformItemSizes(true);
  setItemDelegate(new ListRowDelegate(kRowHeight, this));
}

void FileListBox::setMask(const QString& mask) {
  mask_ = mask;
  readDirectory();
}

QString FileListBox::directory() const { return pathText(directoryPath_); }

void FileListBox::setDirectory(const QString& path) { setDirectoryPath(QFile::encodeName(path)); }

void FileListBox::setDirectoryPath(const QByteArray& path) {
  if (path == directoryPath_) {
    return;
  }
  directoryPath_ = path;
  readDirectory();
}

bool FileListBox::selectStoredName(const QByteArray& name) {
  for (int row = 0; row < count(); ++row) {
    if (item(row)->data(StoredNameRole).toByteArray() == name) {
      item(row)->setSelected(true);
      setCurrentRow(row, QItemSelectionModel::NoUpdate);
      return true;
    }
  }
  return false;
}

void FileListBox::readDirectory() {
  clear();
  if (directoryPath_.isEmpty()) {
    return;
  }
  // The names are read as stored, since names from old disks need not be UTF-8.
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(opendir(directoryPath_.constData()), &closedir);
  if (!directory) {
    return;
  }
  const QByteArray mask = QFile::encodeName(mask_);
  const QByteArray folder = directoryPath_.endsWith('/') ? directoryPath_ : directoryPath_ + '/';
  QList<QByteArray> names;
  while (const dirent* entry = readdir(directory.get())) {
    const QByteArray name(entry->d_name);
    if (!name.startsWith('.') && fnmatch(mask.constData(), name.constData(), FNM_CASEFOLD) == 0 &&
        isPlainFile(folder + name)) {
      names.append(name);
    }
  }
  sortStoredNames(names);
  for (const QByteArray& name : names) {
    auto* entry = new QListWidgetItem(fileNameText(name), this);
    entry->setData(StoredNameRole, name);
  }
}

}  // namespace kalvoro::toolkit
