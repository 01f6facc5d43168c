#pragma once

#include <QList>
#include <QString>

#include "kalvoro/toolkit/drive.h"

namespace kalvoro::installer {

// The folder the installer window opens on: the root of the first fixed drive in the drive selector's order,
// else the root of the first drive listed.
QString startFolder(const QList<toolkit::Drive>& drives);

}  // namespace kalvoro::installer
