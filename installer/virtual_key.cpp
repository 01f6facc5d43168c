#include "virtual_key.h"

#include <QKeyEvent>

namespace kalvoro::installer {

namespace {

// Windows numbers the number pad apart from the main keys, so Qt's keypad flag selects these codes first.
quint16 numberPadKey(int key) {
  if (key >= Qt::Key_0 && key <= Qt::Key_9) {
    return quint16(96 + (key - Qt::Key_0));
  }
  switch (key) {
    case Qt::Key_Asterisk: return 106;
    case Qt::Key_Plus: return 107;
    case Qt::Key_Comma: return 108;
    case Qt::Key_Minus: return 109;
    case Qt::Key_Period: return 110;
    case Qt::Key_Slash: return 111;
    default: return 0;
  }
}

}  // namespace

quint16 windowsVirtualKey(const QKeyEvent& event) {
  const int key = event.key();
  if (event.modifiers().testFlag(Qt::KeypadModifier)) {
    if (const quint16 code = numberPadKey(key)) {
      return code;
    }
  }
  // Qt reports letters as capitals and digits and the space bar by their character, as Windows does.
  if ((key >= Qt::Key_A && key <= Qt::Key_Z) || (key >= Qt::Key_0 && key <= Qt::Key_9) || key == Qt::Key_Space) {
    return quint16(key);
  }
  if (key >= Qt::Key_F1 && key <= Qt::Key_F12) {
    return quint16(112 + (key - Qt::Key_F1));
  }
  switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return 13;
    case Qt::Key_Shift: return 16;
    case Qt::Key_Control: return 17;
    case Qt::Key_Alt:
    case Qt::Key_AltGr: return 18;
    case Qt::Key_CapsLock: return 20;
    case Qt::Key_Left: return 37;
    case Qt::Key_Up: return 38;
    case Qt::Key_Right: return 39;
    case Qt::Key_Down: return 40;
    default: return 0;
  }
}

}  // namespace kalvoro::installer
