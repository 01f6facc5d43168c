/*
 * Checks decodeCp1250 row by row, with bytes whose CP1250 meaning differs from Latin-1 as well as
 * plain ASCII.
 */
#include <QTest>

#include "cp1250.h"

using namespace kalvoro::installer;

class TstCp1250 : public QObject {
  Q_OBJECT

 private slots:
  void decodesEachCode_data();
  void decodesEachCode();
};

void TstCp1250::decodesEachCode_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("expected");

  // The explicit length 5 counts the zero byte; without it the text would end after "z".
  QTest::newRow("ASCII and the byte 0") << QByteArray("A z\0~", 5) << QStringLiteral(u"A z\u0000~");
  QTest::newRow("first of the upper half") << QByteArray("\x80") << QStringLiteral(u"€");
  QTest::newRow("capitals with caron") << QByteArray("\x8a\x8d\x8e\xc8\xcf\xcc\xd2\xd8") << QStringLiteral(u"ŠŤŽČĎĚŇŘ");
  QTest::newRow("small letters with caron")
      << QByteArray("\x9a\x9d\x9e\xe8\xef\xec\xf2\xf8") << QStringLiteral(u"šťžčďěňř");
  QTest::newRow("ring and acutes") << QByteArray("\xd9\xf9\xe1\xe9\xed\xf3\xfa\xfd") << QStringLiteral(u"Ůůáéíóúý");
  // CP1250 assigns no character to 0x81 and 0x98, so they become the code points with the same
  // numbers.
  QTest::newRow("unassigned codes keep their value") << QByteArray("\x81\x98") << QStringLiteral(u"\u0081\u0098");
  QTest::newRow("last code") << QByteArray("\xff") << QStringLiteral(u"˙");
}

void TstCp1250::decodesEachCode() {
  QFETCH(QByteArray, text);
  QFETCH(QString, expected);
  QCOMPARE(decodeCp1250(text), expected);
}

// Needs no application object, as only byte arrays and strings are involved.
QTEST_APPLESS_MAIN(TstCp1250)
#include "tst_cp1250.moc"
