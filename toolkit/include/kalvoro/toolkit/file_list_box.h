#pragma once

#include <QListWidget>
#include <QString>

namespace kalvoro::toolkit {

// Lists the files of one directory that match a mask, sorted by name, with extended
// multiple selection. Hidden files (names starting with ".") and everything that is not
// a plain file are left out. The list is read only when its directory changes.
class FileListBox : public QListWidget {
  Q_OBJECT

 public:
  explicit FileListBox(QWidget* parent = nullptr);

  QString mask() const { return mask_; }
  void setMask(const QString& mask);

  QString directory() const { return directory_; }

  // Reads the list anew when `path` differs from the directory shown.
  void setDirectory(const QString& path);

 private:
  void readDirectory();

  QString mask_ = QStringLiteral("*.*");
  QString directory_;
};

}  // namespace kalvoro::toolkit
