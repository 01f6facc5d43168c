#include "kalvoro/toolkit/file_list_box.h"

#include <QDir>

#include "kalvoro/toolkit/name_order.h"
#include "list_row_delegate.h"

namespace kalvoro::toolkit {
namespace {

constexpr int kRowHeight = 13;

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

void FileListBox::setDirectory(const QString& path) {
  if (path == directory_) {
    return;
  }
  directory_ = path;
  readDirectory();
}

void FileListBox::readDirectory() {
  clear();
  if (directory_.isEmpty()) {
    return;
  }
  QStringList names = QDir(directory_).entryList({mask_}, QDir::Files, QDir::NoSort);
  sortNames(names);
  addItems(names);
}

}  // namespace kalvoro::toolkit
