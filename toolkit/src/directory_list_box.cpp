#include "kalvoro/toolkit/directory_list_box.h"

#include <QDir>
#include <QFileInfo>

#include "kalvoro/toolkit/application.h"
#include "kalvoro/toolkit/directory_error.h"
#include "kalvoro/toolkit/file_list_box.h"
#include "kalvoro/toolkit/name_order.h"
#include "list_row_delegate.h"

namespace kalvoro::toolkit {
namespace {

constexpr int kRowHeight = 16;
constexpr int kIndentStep = 8;

// The subdirectories of `path` that the list shows, sorted; throws when `path` cannot
// be entered.
QStringList readSubdirectories(const QString& path) {
  const QFileInfo info(path);
  if (!info.isDir()) {
    throw DirectoryError(path + QStringLiteral(": no such directory"));
  }
  if (!info.isReadable() || !info.isExecutable()) {
    throw DirectoryError(path + QStringLiteral(": access denied"));
  }
  QStringList names = QDir(path).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::NoSort);
  sortNames(names);
  return names;
}

}  // namespace

QIcon DirectoryListBox::entryPicture(EntryKind kind) const {
  switch (kind) {
    case EntryKind::Path:
      return style()->standardIcon(QStyle::SP_DirOpenIcon);
    case EntryKind::Current: {
      // The open folder in its highlighted look, which no other entry carries.
      const QIcon open = style()->standardIcon(QStyle::SP_DirOpenIcon);
      return QIcon(open.pixmap(kRowHeight, QIcon::Selected));
    }
    case EntryKind::Subdirectory:
      break;
  }
  return style()->standardIcon(QStyle::SP_DirClosedIcon);
}

DirectoryListBox::DirectoryListBox(QWidget* parent) : QListWidget(parent) {
  setUniformItemSizes(true);
  setItemDelegate(new ListRowDelegate(kRowHeight, kIndentStep, LevelRole, this));
  connect(this, &QListWidget::activated, this, [this](const QModelIndex& index) {
    Application::runEventHandler([this, &index] { openEntry(index); });
  });
}

void DirectoryListBox::setFileList(FileListBox* fileList) {
  fileList_ = fileList;
  if (fileList_ != nullptr && !directory_.isEmpty()) {
    fileList_->setDirectory(directory_);
  }
}

void DirectoryListBox::setDirectory(const QString& path) {
  const QString target = QDir::cleanPath(QDir(path).absolutePath());
  if (target == directory_) {
    return;
  }
  const QStringList subdirectories = readSubdirectories(target);
  directory_ = target;
  rebuild(subdirectories);
  if (fileList_ != nullptr) {
    fileList_->setDirectory(directory_);
  }
  emit directoryChanged(directory_);
}

void DirectoryListBox::openEntry(const QModelIndex& index) {
  setDirectory(index.data(PathRole).toString());
}

void DirectoryListBox::rebuild(const QStringList& subdirectories) {
  clear();
  const QString root = QDir::rootPath();
  const QStringList steps = directory_.split(u'/', Qt::SkipEmptyParts);
  addEntry(root, root, 0, steps.isEmpty() ? EntryKind::Current : EntryKind::Path);
  QString path = root;
  for (qsizetype level = 0; level < steps.size(); ++level) {
    path = QDir(path).filePath(steps[level]);
    const bool current = level + 1 == steps.size();
    addEntry(steps[level], path, static_cast<int>(level) + 1, current ? EntryKind::Current : EntryKind::Path);
  }
  setCurrentRow(count() - 1);
  const int subdirectoryLevel = static_cast<int>(steps.size()) + 1;
  for (const QString& name : subdirectories) {
    addEntry(name, QDir(directory_).filePath(name), subdirectoryLevel, EntryKind::Subdirectory);
  }
}

void DirectoryListBox::addEntry(const QString& text, const QString& path, int level, EntryKind kind) {
  auto* entry = new QListWidgetItem(entryPicture(kind), text, this);
  entry->setData(PathRole, path);
  entry->setData(LevelRole, level);
}

}  // namespace kalvoro::toolkit
