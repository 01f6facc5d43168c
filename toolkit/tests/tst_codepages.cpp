/*
 * Checks the decoding of two single-byte encodings, CP1250 and Latin 2, into Unicode text. The
 * _data slots supply bytes and the text expected for them, and both tables hold the same accented
 * letters, so the two code pages can be compared row by row. No application object is needed,
 * hence the appless main.
 */
#include <QTest>

#include "kalvoro/toolkit/code_pages.h"

using namespace kalvoro::toolkit;

class TstCodePages : public QObject {
  Q_OBJECT

 private slots:
  void decodesEachCode_data();
  void decodesEachCode();
  void decodesLatin2_data();
  void decodesLatin2();
};

void TstCodePages::decodesEachCode_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("expected");

  // The length is given because QByteArray would otherwise stop at the zero byte and hold just "A
  // z".
  QTest::newRow("ASCII and the byte 0") << QByteArray("A z\0~", 5) << QStringLiteral(u"A z\u0000~");
  QTest::newRow("first of the upper half") << QByteArray("\x80") << QStringLiteral(u"€");
  QTest::newRow("capitals with caron") << QByteArray("\x8a\x8d\x8e\xc8\xcf\xcc\xd2\xd8") << QStringLiteral(u"ŠŤŽČĎĚŇŘ");
  QTest::newRow("small letters with caron")
      << QByteArray("\x9a\x9d\x9e\xe8\xef\xec\xf2\xf8") << QStringLiteral(u"šťžčďěňř");
  QTest::newRow("ring and acutes") << QByteArray("\xd9\xf9\xe1\xe9\xed\xf3\xfa\xfd") << QStringLiteral(u"Ůůáéíóúý");
  // CP1250 assigns nothing to these codes, so they come out as U+0081 and U+0098 and not as a
  // replacement character.
  QTest::newRow("unassigned codes keep their value") << QByteArray("\x81\x98") << QStringLiteral(u"\u0081\u0098");
  QTest::newRow("last code") << QByteArray("\xff") << QStringLiteral(u"˙");
}

void TstCodePages::decodesEachCode() {
  QFETCH(QByteArray, text);
  QFETCH(QString, expected);
  QCOMPARE(decodeCp1250(text), expected);
}

void TstCodePages::decodesLatin2_data() {
  QTest::addColumn<QByteArray>("text");
  QTest::addColumn<QString>("expected");

  QTest::newRow("ASCII and the byte 0") << QByteArray("A z\0~", 5) << QStringLiteral(u"A z\u0000~");
  QTest::newRow("first of the upper half") << QByteArray("\x80") << QStringLiteral(u"Ç");
  // The letters match the CP1250 row but their codes differ: "Š" is 0xE6 here and 0x8A there.
  QTest::newRow("capitals with caron") << QByteArray("\xe6\x9b\xa6\xac\xd2\xb7\xd5\xfc") << QStringLiteral(u"ŠŤŽČĎĚŇŘ");
  QTest::newRow("small letters with caron")
      << QByteArray("\xe7\x9c\xa7\x9f\xd4\xd8\xe5\xfd") << QStringLiteral(u"šťžčďěňř");
  QTest::newRow("ring and acutes") << QByteArray("\xde\x85\xa0\x82\xa1\xa2\xa3\xec") << QStringLiteral(u"Ůůáéíóúý");
  QTest::newRow("box drawing") << QByteArray("\xb0\xc4\xdb") << QStringLiteral(u"░─█");
  // This is a no-break space, written as an escape because it would look like a plain one.
  QTest::newRow("last code") << QByteArray("\xff") << QStringLiteral(u"\u00a0");
}

void TstCodePages::decodesLatin2() {
  QFETCH(QByteArray, text);
  QFETCH(QString, expected);
  QCOMPARE(decodeLatin2(text), expected);
}

QTEST_APPLESS_MAIN(TstCodePages)
#include "tst_codepages.moc"
