#pragma once

#include <QByteArrayView>
#include <QString>

namespace kalvoro::installer {

// Shows CP1250 text as Unicode by the installer's own table, so that no code page support of the system is needed.
QString decodeCp1250(QByteArrayView text);

}  // namespace kalvoro::installer
