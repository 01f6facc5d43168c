#include "start_folder.h"

#include <QDir>

namespace kalvoro::installer {

QString startFolder(const QList<toolkit::Drive>& drives) {
  for (const toolkit::Drive& drive : drives) {
    if (drive.kind == toolkit::DriveKind::Fixed) {
      return drive.rootPath;
    }
  }
  // Without any drive the directory list still needs a folder to show.
  return drives.isEmpty() ? QDir::rootPath() : drives.first().rootPath;
}

}  // namespace kalvoro::installer
