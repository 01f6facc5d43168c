/*
 * Checks the hidden message and the key matching that calls it up. Each row of typedKeys feeds a
 * list of key codes one by one into addTypedKey and compares two results: the positions at which
 * it reported a hit, and what TypedKeys holds at the end.
 */
#include <QTest>

#include "kalvoro/toolkit/code_pages.h"
#include "hidden_message.h"

using namespace kalvoro::installer;
using kalvoro::toolkit::decodeCp1250;

class TstHiddenMessage : public QObject {
  Q_OBJECT

 private slots:
  void decodesToTheChosenMessage();
  void typedKeys_data();
  void typedKeys();
};

namespace {

const QString kChosenMessage = QStringLiteral("Našel jsi velrybu! Ať se ti výkresy převádějí bez chyb. Žije Kalvoro!");

QList<int> keysOf(const char* letters) {
  QList<int> keys;
  for (const char* letter = letters; *letter != '\0'; ++letter) keys << *letter;
  return keys;
}

}  // namespace

void TstHiddenMessage::decodesToTheChosenMessage() {
  const QByteArray text = hiddenText();
  QCOMPARE(text.size(), 69);
  QCOMPARE(decodeCp1250(text), kChosenMessage);
}

void TstHiddenMessage::typedKeys_data() {
  QTest::addColumn<QList<int>>("keys");
  QTest::addColumn<QList<int>>("shownAt");
  QTest::addColumn<QByteArray>("left");

  // Windows gives letter keys the codes of their capitals, so the word is spelled in capitals
  // here.
  const QList<int> word = keysOf("VELRYBA");
  const int shift = 16;
  // Positions count from 0, so the seventh letter completes the word at 6.
  QTest::newRow("the word") << word << QList<int>{6} << hiddenText();
  QTest::newRow("lower-case codes count as letters") << keysOf("velryba") << QList<int>{6} << hiddenText();
  // F7, number pad 5, number pad separator, F3, F10, number pad 2, number pad 1.
  QTest::newRow("number-pad and function keys as letters")
      << QList<int>{118, 101, 108, 114, 121, 98, 97} << QList<int>{6} << hiddenText();
  // After the hit TypedKeys holds the message; the second V does not fit it, so both are dropped
  // and only ELRYBA gathers.
  QTest::newRow("first key after the box is lost") << word + word << QList<int>{6} << QByteArray("ELRYBA");
  // Shift at position 7 takes the loss instead, so the second word runs from 8 to 14 and is
  // complete.
  QTest::newRow("called up again after one lost key")
      << word + QList<int>{shift} + word << QList<int>{6, 14} << hiddenText();
  // VEV is no part of the word, so the buffer is emptied together with the second V, and ELRYBA
  // can no longer become the whole word.
  QTest::newRow("a wrong key is discarded even as the first letter")
      << keysOf("VEVELRYBA") << QList<int>{} << QByteArray("ELRYBA");
  // The buffer survives as long as it occurs anywhere in the word, not just at its start.
  QTest::newRow("a piece from the middle stays but never completes")
      << keysOf("LRYB") << QList<int>{} << QByteArray("LRYB");
  QTest::newRow("a letter outside the word") << keysOf("VELX") << QList<int>{} << QByteArray();
  // 0x156 & 0xff is 0x56, the code of V.
  QTest::newRow("key code's high byte is ignored")
      << QList<int>{0x156, 'E', 'L', 'R', 'Y', 'B', 'A'} << QList<int>{6} << hiddenText();

  const struct {
    const char* name;
    int code;
  } breakers[] = {
      {"Shift", shift}, {"Ctrl", 17},       {"Alt", 18},        {"Caps Lock", 20},
      {"Enter", 13},    {"left arrow", 37}, {"down arrow", 40},
  };
  // The released key empties the buffer after VEL; RYBA then gathers as a piece of the word
  // without completing it.
  for (const auto& breaker : breakers) {
    QTest::addRow("%s released between letters", breaker.name)
        << keysOf("VEL") + QList<int>{breaker.code} + keysOf("RYBA") << QList<int>{} << QByteArray("RYBA");
  }
}

void TstHiddenMessage::typedKeys() {
  QFETCH(QList<int>, keys);
  QFETCH(QList<int>, shownAt);
  QFETCH(QByteArray, left);

  QByteArray TypedKeys;
  QList<int> shown;
  for (int i = 0; i < keys.size(); ++i) {
    if (addTypedKey(TypedKeys, quint16(keys[i]))) {
      shown << i;
    }
  }
  QCOMPARE(shown, shownAt);
  QCOMPARE(TypedKeys, left);
}

QTEST_APPLESS_MAIN(TstHiddenMessage)
#include "tst_hiddenmessage.moc"
