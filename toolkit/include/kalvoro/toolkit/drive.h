#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

#include <optional>

namespace kalvoro::toolkit {

// The kinds of mounted file system that the drive selector tells apart by their picture.
enum class DriveKind { Removable, Fixed, Network, CdRom, RamDisk };

// One entry of the drive selector: a mounted file system and how it is shown.
struct Drive {
  DriveKind kind = DriveKind::Fixed;
  QString rootPath;
  QString text;
};

// The kind of a file system mounted at `rootPath`, or nothing for a pseudo file system
// (proc, sysfs, cgroup, ...) and the system's own RAM areas, which are not offered.
std::optional<DriveKind> driveKind(const QByteArray& fileSystemType, const QString& rootPath);

// The text an entry shows: the root path, then for a network file system its source,
// for a removable one nothing, for the others the volume label in brackets; the added
// part in lower case.
QString driveText(DriveKind kind, const QString& rootPath, const QString& label, const QString& source);

// `drives` with the root file system added when no entry holds it, as in a chroot or a
// container where the system reports no volumes: there is always somewhere to go.
QList<Drive> withRootListed(QList<Drive> drives, const QString& rootLabel);

// The mounted file systems that the drive selector offers, in the order of their root
// paths, the root file system always among them.
QList<Drive> mountedDrives();

}  // namespace kalvoro::toolkit
