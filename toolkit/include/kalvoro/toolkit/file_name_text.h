#pragma once

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>

namespace kalvoro::toolkit {

// How a file or folder name stored as `name` is shown: as UTF-8 when it is valid UTF-8,
// otherwise as CP1250 or, where that reads better as Czech or Slovak, as Latin II: the
// code pages of names copied from old disks.
QString fileNameText(QByteArrayView name);

// A whole path shown name by name.
QString pathText(QByteArrayView path);

// How a path given as text is stored: in UTF-8, as Qt names files on POSIX systems and as the
// engine takes names on Windows.
QByteArray storedPath(const QString& path);

// Sorts stored names by how they are shown, as the user's locale orders them, ignoring
// letter case.
void sortStoredNames(QList<QByteArray>& names);

}  // namespace kalvoro::toolkit
