#pragma once

#include <QByteArrayView>
#include <QString>

namespace kalvoro::toolkit {

// Shows CP1250 text as Unicode by the installer's own table, so that no code page support of the system is needed.
QString decodeCp1250(QByteArrayView text);

// Shows Latin II (MS-DOS code page 852) text as Unicode by the same kind of table.
QString decodeLatin2(QByteArrayView text);

}  // namespace kalvoro::toolkit
