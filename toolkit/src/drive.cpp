/*
 * Turns the system's mounted volumes into the entries of the drive selector. mountedDrives
 * classifies each volume by file system type and mount point, drops those without a kind, builds
 * the text of the rest, sorts them by root path and finally makes sure that "/" is present. The
 * classification and text functions take plain values and do not query the system.
 */
#include "kalvoro/toolkit/drive.h"

#include <QStorageInfo>

#include <algorithm>

namespace kalvoro::toolkit {
namespace {

bool isIn(const QByteArray& value, std::initializer_list<const char*> set) {
  return std::any_of(set.begin(), set.end(), [&value](const char* item) { return value == item; });
}

bool isBelow(const QString& path, const QString& directory) {
  // The added slash keeps "/media2" from counting as below "/media".
  return path == directory || path.startsWith(directory + u'/');
}

// "/run/media" is excepted because removable media are mounted there: a tmpfs on "/run/user/1000"
// is dropped, one on "/run/media/x" is offered as a RAM disk.
bool isInSystemTree(const QString& rootPath) {
  return isBelow(rootPath, QStringLiteral("/proc")) || isBelow(rootPath, QStringLiteral("/sys")) ||
         isBelow(rootPath, QStringLiteral("/dev")) ||
         (isBelow(rootPath, QStringLiteral("/run")) && !isBelow(rootPath, QStringLiteral("/run/media")));
}

}  // namespace

// The order of the tests decides: the type goes before the place, so an iso9660 disc on
// "/media/cd" is a CdRom, while ext4 on "/media/stick" is Removable. A type that no test names
// ends as Fixed.
std::optional<DriveKind> driveKind(const QByteArray& fileSystemType, const QString& rootPath) {
  if (isIn(fileSystemType, {"proc", "sysfs", "cgroup", "cgroup2", "devtmpfs", "devpts", "mqueue", "debugfs",
                            "tracefs", "securityfs", "pstore", "bpf", "configfs", "fusectl", "hugetlbfs",
                            "autofs", "binfmt_misc", "efivarfs", "rpc_pipefs", "nsfs", "selinuxfs"})) {
    return std::nullopt;
  }
  if (isIn(fileSystemType, {"tmpfs", "ramfs"})) {
    if (isInSystemTree(rootPath)) {
      return std::nullopt;
    }
    return DriveKind::RamDisk;
  }
  if (isIn(fileSystemType, {"nfs", "nfs4", "cifs", "smb3", "smbfs", "fuse.sshfs", "9p"})) {
    return DriveKind::Network;
  }
  if (isIn(fileSystemType, {"iso9660", "udf"})) {
    return DriveKind::CdRom;
  }
  if (isBelow(rootPath, QStringLiteral("/media")) || isBelow(rootPath, QStringLiteral("/run/media"))) {
    return DriveKind::Removable;
  }
  return DriveKind::Fixed;
}

QString driveText(DriveKind kind, const QString& rootPath, const QString& label, const QString& source) {
  switch (kind) {
    case DriveKind::Removable:
      return rootPath;
    case DriveKind::Network:
      if (!source.isEmpty()) {
        return rootPath + u' ' + source.toLower();
      }
      // A network file system without a source falls through to the form with the label, such as
      // "/mnt/data [data]".
      break;
    case DriveKind::Fixed:
    case DriveKind::CdRom:
    case DriveKind::RamDisk:
      break;
  }
  return rootPath + QStringLiteral(" [") + label.toLower() + u']';
}

QList<Drive> withRootListed(QList<Drive> drives, const QString& rootLabel) {
  const QString root = QStringLiteral("/");
  const bool listed = std::any_of(drives.begin(), drives.end(), [&root](const Drive& drive) { return drive.rootPath == root; });
  if (!listed) {
    // Putting the root first keeps the order of mountedDrives, as "/" sorts before every longer
    // path that starts with it.
    drives.prepend({DriveKind::Fixed, root, driveText(DriveKind::Fixed, root, rootLabel, QString())});
  }
  return drives;
}

QList<Drive> mountedDrives() {
  QList<Drive> drives;
  for (const QStorageInfo& volume : QStorageInfo::mountedVolumes()) {
    const std::optional<DriveKind> kind = driveKind(volume.fileSystemType(), volume.rootPath());
    if (kind && volume.isValid()) {
      drives.append({*kind, volume.rootPath(),
                     driveText(*kind, volume.rootPath(), volume.name(), QString::fromLocal8Bit(volume.device()))});
    }
  }
  std::sort(drives.begin(), drives.end(),
            [](const Drive& left, const Drive& right) { return left.rootPath < right.rootPath; });
  return withRootListed(drives, QStorageInfo::root().name());
}

}  // namespace kalvoro::toolkit
