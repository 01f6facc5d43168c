#pragma once

#include <QByteArray>
#include <QListWidget>
#include <QString>

namespace kalvoro::toolkit {

// Lists the files of one directory whose names, as shown, match a mask ("*", "?" and
// "[...]", ignoring letter case), sorted by name, with extended multiple selection. Hidden
// files (names starting with "."; on Windows also those with the hidden attribute) and
// everything that is not a plain file are left out. Names that are not UTF-8 are listed
// too, shown decoded. The list is read only when its directory changes.
class FileListBox : public QListWidget {
  Q_OBJECT

 public:
  // Item data role: the entry's name as the file system stores it, which is what a
  // program must open; the text only shows it.
  static constexpr int StoredNameRole = Qt::UserRole;

  explicit FileListBox(QWidget* parent = nullptr);

  QString mask() const { return mask_; }
  void setMask(const QString& mask);

  // The directory as shown, and as the file system stores its path.
  QString directory() const;
  QByteArray directoryPath() const { return directoryPath_; }

  // Reads the list anew when `path` differs from the directory shown.
  void setDirectory(const QString& path);
  void setDirectoryPath(const QByteArray& path);

  // Selects the entry stored as `name`; false when there is none.
  bool selectStoredName(const QByteArray& name);

 private:
  void readDirectory();

  QString mask_ = QStringLiteral("*.*");
  QByteArray directoryPath_;
};

}  // namespace kalvoro::toolkit
