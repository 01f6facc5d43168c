/*
 * Keeps the current directory as stored bytes and shows it as an indented tree of list rows.
 * Opening a row, or a call from outside, leads to setDirectoryPath, which reads the new directory,
 * rebuilds the rows, passes the path to the linked file list and then emits directoryChanged.
 * Names are decoded just for display; navigation uses the stored path held in each row.
 */
#include "kalvoro/toolkit/directory_list_box.h"

#include <QDir>

#include "folder_reading.h"
#include "kalvoro/toolkit/application.h"
#include "kalvoro/toolkit/file_list_box.h"
#include "kalvoro/toolkit/file_name_text.h"
#include "list_row_delegate.h"

namespace kalvoro::toolkit {
namespace {

constexpr int kRowHeight = 16;
constexpr int kIndentStep = 8;

// The subdirectories of `path` that the list shows, as stored, sorted; throws when `path`
// cannot be entered.
QList<QByteArray> readSubdirectories(const QByteArray& path) {
  QList<QByteArray> names;
  for (const FolderEntry& entry : systemFolderReader().readFolder(path)) {
    if (entry.isFolder) {
      names.append(entry.name);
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
    // Capturing index by reference works because runEventHandler calls the handler before it
    // returns.
    Application::runEventHandler([this, &index] { openEntry(index); });
  });
}

void DirectoryListBox::setFileList(FileListBox* fileList) {
  fileList_ = fileList;
  // A file list linked late catches up with the current directory at once; before a first
  // directory is set there is nothing to pass on. Null unlinks the file list.
  if (fileList_ != nullptr && !directoryPath_.isEmpty()) {
    fileList_->setDirectoryPath(directoryPath_);
  }
}

QString DirectoryListBox::directory() const { return pathText(directoryPath_); }

void DirectoryListBox::setDirectory(const QString& path) {
  // A relative path is resolved against the process's working directory, and "." and ".." are
  // removed, so "/home/../media" becomes "/media". setDirectoryPath does no such clean-up and
  // compares the bytes as given.
  setDirectoryPath(storedPath(QDir::cleanPath(QDir(path).absolutePath())));
}

void DirectoryListBox::setDirectoryPath(const QByteArray& path) {
  if (path == directoryPath_) {
    return;
  }
  // This read can throw, so it comes before any change: on failure the path, the rows and the file
  // list are untouched and no signal is sent.
  const QList<QByteArray> subdirectories = readSubdirectories(path);
  directoryPath_ = path;
  rebuild(subdirectories);
  if (fileList_ != nullptr) {
    fileList_->setDirectoryPath(directoryPath_);
  }
  // Emitted last, because a receiver such as DriveComboBox asks this list for its new
  // directoryPath().
  emit directoryChanged(directory());
}

void DirectoryListBox::openEntry(const QModelIndex& index) {
  // toByteArray gives a value of its own, which outlives the row; rebuild deletes the rows while
  // the path is still in use.
  setDirectoryPath(index.data(PathRole).toByteArray());
}

void DirectoryListBox::rebuild(const QList<QByteArray>& subdirectories) {
  clear();
  const FolderReader& folders = systemFolderReader();
  const QList<FolderStep> steps = folders.foldersDownTo(directoryPath_);
  // With three steps the current directory is at level 2 and its subdirectories at level 3.
  const int currentLevel = static_cast<int>(steps.size()) - 1;
  for (int level = 0; level <= currentLevel; ++level) {
    const FolderStep& step = steps[level];
    addEntry(fileNameText(step.name), step.path, level, level == currentLevel ? EntryKind::Current : EntryKind::Path);
  }
  // Must run before the subdirectories are added, while the last row is still the current
  // directory.
  setCurrentRow(count() - 1);
  for (const QByteArray& name : subdirectories) {
    addEntry(fileNameText(name), folders.childPath(directoryPath_, name), currentLevel + 1, EntryKind::Subdirectory);
  }
}

void DirectoryListBox::addEntry(const QString& text, const QByteArray& path, int level, EntryKind kind) {
  // Passing the list as parent appends the row and makes the list its owner.
  auto* entry = new QListWidgetItem(entryPicture(kind), text, this);
  entry->setData(PathRole, path);
  entry->setData(LevelRole, level);
}

}  // namespace kalvoro::toolkit
