#pragma once

#include <QtGlobal>

class QKeyEvent;

namespace kalvoro::installer {

// The Windows virtual-key code of a Qt key event, as the directory list's key-release handler expects it;
// 0 for a key that has none here.
quint16 windowsVirtualKey(const QKeyEvent& event);

}  // namespace kalvoro::installer
