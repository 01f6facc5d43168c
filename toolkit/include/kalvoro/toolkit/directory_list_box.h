#pragma once

#include <QByteArray>
#include <QListWidget>
#include <QString>

namespace kalvoro::toolkit {

class FileListBox;

// Shows the current directory as a short tree: the root, each directory on the way
// down, the current directory, then its subdirectories. A double click or Enter opens
// the highlighted entry; the linked file list follows the current directory. Folder names
// that are not UTF-8 are listed too, shown decoded, and can be entered.
class DirectoryListBox : public QListWidget {
  Q_OBJECT

 public:
  // Item data roles: the full path an entry opens, as the file system stores it, and how
  // many steps it is indented.
  static constexpr int PathRole = Qt::UserRole;
  static constexpr int LevelRole = Qt::UserRole + 1;

  explicit DirectoryListBox(QWidget* parent = nullptr);

  // The current directory as shown, and as the file system stores its path.
  QString directory() const;
  QByteArray directoryPath() const { return directoryPath_; }

  // Makes `path` the current directory and hands it to the file list. Throws
  // DirectoryError, leaving both lists as they were, when `path` cannot be entered.
  void setDirectory(const QString& path);
  void setDirectoryPath(const QByteArray& path);

  void setFileList(FileListBox* fileList);

 signals:
  void directoryChanged(const QString& path);

 private:
  // Entries on the way down to the current directory, the current one, and those below it.
  enum class EntryKind { Path, Current, Subdirectory };

  void openEntry(const QModelIndex& index);
  void rebuild(const QList<QByteArray>& subdirectories);
  void addEntry(const QString& text, const QByteArray& path, int level, EntryKind kind);
  QIcon entryPicture(EntryKind kind) const;

  QByteArray directoryPath_;
  FileListBox* fileList_ = nullptr;
};

}  // namespace kalvoro::toolkit
