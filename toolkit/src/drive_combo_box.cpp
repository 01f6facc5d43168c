/*
 * Keeps the drive selector and a directory list in step in both directions. A choice by the user
 * runs enterDrive, which sends the directory list to a stored path; the list's directoryChanged
 * signal then runs followDirectory, which selects the matching entry and remembers the directory
 * for that drive.
 */
#include "kalvoro/toolkit/drive_combo_box.h"

#include <QScopeGuard>
#include <QStyle>

#include "kalvoro/toolkit/application.h"
#include "kalvoro/toolkit/directory_list_box.h"
#include "kalvoro/toolkit/file_name_text.h"

namespace kalvoro::toolkit {
namespace {

// addItem stores its user data under Qt::UserRole, so this role reads back the root path given in
// setDrives.
constexpr int kRootRole = Qt::UserRole;

QStyle::StandardPixmap drivePicture(DriveKind kind) {
  switch (kind) {
    case DriveKind::Removable:
      return QStyle::SP_DriveFDIcon;
    case DriveKind::Network:
      return QStyle::SP_DriveNetIcon;
    case DriveKind::CdRom:
      return QStyle::SP_DriveCDIcon;
    case DriveKind::RamDisk:
      return QStyle::SP_ComputerIcon;
    case DriveKind::Fixed:
      break;
  }
  return QStyle::SP_DriveHDIcon;
}

bool holds(const QString& rootPath, const QString& path) {
  // "/" already ends in a slash; adding another would make it hold nothing but itself. For "/home"
  // the slash keeps "/home2" out.
  return path == rootPath || path.startsWith(rootPath.endsWith(u'/') ? rootPath : rootPath + u'/');
}

}  // namespace

DriveComboBox::DriveComboBox(QWidget* parent) : QComboBox(parent) {
  setDrives(mountedDrives());
  // activated comes from the user's choice and not from setCurrentIndex, so followDirectory does
  // not trigger enterDrive.
  connect(this, &QComboBox::activated, this, &DriveComboBox::enterDrive);
}

void DriveComboBox::setDrives(const QList<Drive>& drives) {
  clear();
  for (const Drive& drive : drives) {
    addItem(style()->standardIcon(drivePicture(drive.kind)), drive.text, drive.rootPath);
  }
  if (dirList_ != nullptr) {
    followDirectory(dirList_->directory());
  }
}

void DriveComboBox::setDirList(DirectoryListBox* dirList) {
  dirList_ = dirList;
  connect(dirList_, &DirectoryListBox::directoryChanged, this, &DriveComboBox::followDirectory);
  followDirectory(dirList_->directory());
}

int DriveComboBox::driveIndexOf(const QString& path) const {
  int best = -1;
  for (int index = 0; index < count(); ++index) {
    const QString rootPath = itemData(index, kRootRole).toString();
    // The longest root wins: for "/home/eva" both "/" and "/home" match, and "/home" is taken.
    if (holds(rootPath, path) && (best < 0 || rootPath.size() > itemData(best, kRootRole).toString().size())) {
      best = index;
    }
  }
  return best;
}

void DriveComboBox::followDirectory(const QString& path) {
  const int index = driveIndexOf(path);
  if (index >= 0) {
    // The stored bytes are remembered rather than `path`, whose decoded text may not lead back to
    // the same directory.
    lastVisited_.insert(itemData(index, kRootRole).toString(), dirList_->directoryPath());
  }
  // An index of -1, when no drive holds the path, leaves the selector without a choice.
  setCurrentIndex(index);
}

void DriveComboBox::enterDrive(int index) {
  if (dirList_ == nullptr || index == driveIndexOf(dirList_->directory())) {
    return;
  }
  Application::runEventHandler([this, index] {
    // When the drive cannot be entered the lists stay, and so must the drive they are on.
    const auto showCurrentDrive = qScopeGuard([this] { setCurrentIndex(driveIndexOf(dirList_->directory())); });
    const QString rootPath = itemData(index, kRootRole).toString();
    dirList_->setDirectoryPath(lastVisited_.value(rootPath, storedPath(rootPath)));
  });
}

}  // namespace kalvoro::toolkit
