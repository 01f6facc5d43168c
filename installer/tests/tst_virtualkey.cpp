/*
 * Checks the translation of Qt key events into Windows virtual-key codes. Each row gives a Qt key,
 * its modifiers and the code expected; the test builds a key release from the first two and
 * compares the result. The keypad modifier matters most, since Qt uses the same key value for a
 * main key and its number-pad twin, and a result of 0 means that the key has no code.
 */
#include <QKeyEvent>
#include <QTest>

#include "virtual_key.h"

using namespace kalvoro::installer;

class TstVirtualKey : public QObject {
  Q_OBJECT

 private slots:
  void mapsReleasedKeys_data();
  void mapsReleasedKeys();
};

void TstVirtualKey::mapsReleasedKeys_data() {
  QTest::addColumn<int>("key");
  QTest::addColumn<Qt::KeyboardModifiers>("modifiers");
  QTest::addColumn<int>("expected");

  const Qt::KeyboardModifiers none = Qt::NoModifier;
  const Qt::KeyboardModifiers keypad = Qt::KeypadModifier;
  QTest::newRow("A") << int(Qt::Key_A) << none << 65;
  QTest::newRow("Z") << int(Qt::Key_Z) << none << 90;
  // Modifiers other than the keypad flag do not affect the result, so Shift with V gives the same
  // 86 as V alone.
  QTest::newRow("V with Shift held") << int(Qt::Key_V) << Qt::KeyboardModifiers(Qt::ShiftModifier) << 86;
  QTest::newRow("digit 0") << int(Qt::Key_0) << none << 48;
  QTest::newRow("digit 9") << int(Qt::Key_9) << none << 57;
  QTest::newRow("space") << int(Qt::Key_Space) << none << 32;
  QTest::newRow("Enter") << int(Qt::Key_Return) << none << 13;
  // The number-pad table has no entry for Enter, so the lookup falls through to the general
  // switch, where both Enter keys give 13.
  QTest::newRow("number-pad Enter") << int(Qt::Key_Enter) << keypad << 13;
  QTest::newRow("Shift") << int(Qt::Key_Shift) << none << 16;
  QTest::newRow("Ctrl") << int(Qt::Key_Control) << none << 17;
  QTest::newRow("Alt") << int(Qt::Key_Alt) << none << 18;
  QTest::newRow("AltGr") << int(Qt::Key_AltGr) << none << 18;
  QTest::newRow("Caps Lock") << int(Qt::Key_CapsLock) << none << 20;
  QTest::newRow("left arrow") << int(Qt::Key_Left) << none << 37;
  QTest::newRow("up arrow") << int(Qt::Key_Up) << none << 38;
  QTest::newRow("right arrow") << int(Qt::Key_Right) << none << 39;
  QTest::newRow("down arrow") << int(Qt::Key_Down) << none << 40;
  QTest::newRow("F1") << int(Qt::Key_F1) << none << 112;
  // Function keys are counted from F1: F7 is six further on, so 112 + 6 gives 118.
  QTest::newRow("F7") << int(Qt::Key_F7) << none << 118;
  QTest::newRow("F12") << int(Qt::Key_F12) << none << 123;
  QTest::newRow("number-pad 0") << int(Qt::Key_0) << keypad << 96;
  // With the keypad flag a digit is counted from 96, so 5 gives 101; without the flag the same key
  // would give its character code, 53.
  QTest::newRow("number-pad 5") << int(Qt::Key_5) << keypad << 101;
  QTest::newRow("number-pad 9") << int(Qt::Key_9) << keypad << 105;
  QTest::newRow("number-pad *") << int(Qt::Key_Asterisk) << keypad << 106;
  QTest::newRow("number-pad +") << int(Qt::Key_Plus) << keypad << 107;
  QTest::newRow("number-pad separator") << int(Qt::Key_Comma) << keypad << 108;
  QTest::newRow("number-pad -") << int(Qt::Key_Minus) << keypad << 109;
  QTest::newRow("number-pad decimal point") << int(Qt::Key_Period) << keypad << 110;
  QTest::newRow("number-pad /") << int(Qt::Key_Slash) << keypad << 111;
  // An arrow with the keypad flag is not in the number-pad table either, so it ends at the same 38
  // as the separate arrow key.
  QTest::newRow("number-pad arrow with Num Lock off") << int(Qt::Key_Up) << keypad << 38;
  // The same Qt key gives 109 with the keypad flag; without it no branch matches and the default
  // returns 0.
  QTest::newRow("main-keyboard minus has no code here") << int(Qt::Key_Minus) << none << 0;
  QTest::newRow("letter with diacritics has no code here") << int(Qt::Key_Aacute) << none << 0;
}

void TstVirtualKey::mapsReleasedKeys() {
  QFETCH(int, key);
  QFETCH(Qt::KeyboardModifiers, modifiers);
  QFETCH(int, expected);

  const QKeyEvent release(QEvent::KeyRelease, key, modifiers);
  QCOMPARE(int(windowsVirtualKey(release)), expected);
}

QTEST_APPLESS_MAIN(TstVirtualKey)
#include "tst_virtualkey.moc"
