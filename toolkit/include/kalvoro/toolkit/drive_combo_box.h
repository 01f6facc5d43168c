#pragma once

#include <QComboBox>
#include <QHash>
#include <QList>
#include <QString>

#include "kalvoro/toolkit/drive.h"

namespace kalvoro::toolkit {

class DirectoryListBox;

// A drop-down list of the mounted file systems. Choosing one makes the linked directory
// list go to the directory last visited on it in this run, else to its root; the
// selector follows the file system of the directory list's current directory.
class DriveComboBox : public QComboBox {
  Q_OBJECT

 public:
  explicit DriveComboBox(QWidget* parent = nullptr);

  // Offers `drives` instead of the mounted file systems.
  void setDrives(const QList<Drive>& drives);

  void setDirList(DirectoryListBox* dirList);

 private:
  // The entry whose root path holds `path` most closely, or -1.
  int driveIndexOf(const QString& path) const;
  void followDirectory(const QString& path);
  void enterDrive(int index);

  DirectoryListBox* dirList_ = nullptr;
  QHash<QString, QByteArray> lastVisited_;
};

}  // namespace kalvoro::toolkit
