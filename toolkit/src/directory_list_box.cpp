#include "kalvoro/toolkit/directory_list_box.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QDir>
#include <QFile>

#include <memory>

#include "kalvoro/toolkit/application.h"
#include "kalvoro/toolkit/directory_error.h"
#include "kalvoro/toolkit/file_list_box.h"
#include "kalvoro/toolkit/file_name_text.h"
#include "list_row_delegate.h"

namespace kalvoro::toolkit {
namespace {

constexpr int kRowHeight = 16;
constexpr int kIndentStep = 8;

// `folder` followed by `name`, with one slash between them.
QByteArray joined(const QByteArray& folder, const QByteArray& name) {
  return folder.endsWith('/') ? folder + name : folder + '/' + name;
}

// The subdirectories of `path` that the list shows, as stored, sorted; throws when `path`
// cannot be entered.
QList<QByteArray> readSubdirectories(const QByteArray& path) {
  struct stat st {};
  if (stat(path.constData(), &st) != 0 || !S_ISDIR(st.st_mode)) {
    throw DirectoryError(pathText(path) + QStringLiteral(": no such directory"));
  }
  const std::unique_ptr<DIR, int (*)(DIR*)> directory(
      access(path.constData(), R_OK | X_OK) == 0 ? opendir(path.constData()) : nullptr, &closedir);
  if (!directory) {
    throw DirectoryError(pathText(path) + QStringLiteral(": access denied"));
  }
  QList<QByteArray> names;
  while (const dirent* entry = readdir(directory.get())) {
    const QByteArray name(entry->d_name);
    struct stat sub {};
    if (!name.startsWith('.') && stat(joined(path, name).constData(), &sub) == 0 && S_ISDIR(sub.st_mode)) {
      names.append(name);
    }
  }
  sortStoredNames(names);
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
  if (fileList_ != nullptr && !directoryPath_.isEmpty()) {
    fileList_->setDirectoryPath(directoryPath_);
  }
}

QString DirectoryListBox::directory() const { return pathText(directoryPath_); }

void DirectoryListBox::setDirectory(const QString& path) {
  setDirectoryPath(QFile::encodeName(QDir::cleanPath(QDir(path).absolutePath())));
}

void DirectoryListBox::setDirectoryPath(const QByteArray& path) {
  if (path == directoryPath_) {
    return;
  }
  const QList<QByteArray> subdirectories = readSubdirectories(path);
  directoryPath_ = path;
  rebuild(subdirectories);
  if (fileList_ != nullptr) {
    fileList_->setDirectoryPath(directoryPath_);
  }
  emit directoryChanged(directory());
}

void DirectoryListBox::openEntry(const QModelIndex& index) {
  setDirectoryPath(index.data(PathRole).toByteArray());
}

void DirectoryListBox::rebuild(const QList<QByteArray>& subdirectories) {
  clear();
  const QByteArray root("/");
  const QList<QByteArray> steps = directoryPath_.split('/');
  QByteArray path = root;
  addEntry(QString::fromLatin1(root), root, 0, directoryPath_ == root ? EntryKind::Current : EntryKind::Path);
  int level = 0;
  for (qsizetype index = 0; index < steps.size(); ++index) {
    if (steps[index].isEmpty()) {
      continue;
    }
    path = joined(path, steps[index]);
    addEntry(fileNameText(steps[index]), path, ++level, path == directoryPath_ ? EntryKind::Current : EntryKind::Path);
  }
  setCurrentRow(count() - 1);
  for (const QByteArray& name : subdirectories) {
    addEntry(fileNameText(name), joined(directoryPath_, name), level + 1, EntryKind::Subdirectory);
  }
}

void DirectoryListBox::addEntry(const QString& text, const QByteArray& path, int level, EntryKind kind) {
  auto* entry = new QListWidgetItem(entryPicture(kind), text, this);
  entry->setData(PathRole, path);
  entry->setData(LevelRole, level);
}

}  // namespace kalvoro::toolkit
