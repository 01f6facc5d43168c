/*
 * Checks how file names stored as raw bytes become readable text, whether they are UTF-8, CP1250
 * or Latin II, and how they sort. No application object is needed, as nothing here touches a
 * widget.
 */
#include <QtTest>

#include "kalvoro/toolkit/file_name_text.h"

using kalvoro::toolkit::fileNameText;

class TstFileNameText : public QObject {
  Q_OBJECT

 private slots:
  void showsStoredNames_data() {
    QTest::addColumn<QByteArray>("stored");
    QTest::addColumn<QString>("shown");
    QTest::newRow("ASCII") << QByteArray("PLAN.DXF") << QStringLiteral("PLAN.DXF");
    QTest::newRow("UTF-8") << QByteArray("\xc5\x98\x65z \xc4\x8d.dxf") << QStringLiteral(u"Řez č.dxf");
    QTest::newRow("CP1250") << QByteArray("V\xfdkres \xe8.dxf") << QStringLiteral(u"Výkres č.dxf");
    QTest::newRow("CP1250 capitals") << QByteArray("\x8a\x8e\xc8.dxf") << QStringLiteral(u"ŠŽČ.dxf");
    // Both code pages give letters here: CP1250 would read ü and ź, Latin II reads Ř and č. Being
    // a letter is therefore not enough to decide.
    QTest::newRow("Latin II reads better") << QByteArray("\xfc" "ez \x9f.dxf") << QStringLiteral(u"Řez č.dxf");
    QTest::newRow("Latin II small letters") << QByteArray("p\x85" "dorys.dxf") << QStringLiteral(u"půdorys.dxf");
    QTest::newRow("neither reads as letters: CP1250") << QByteArray("\xb0.dxf") << QStringLiteral(u"°.dxf");
  }

  void showsStoredNames() {
    QFETCH(QByteArray, stored);
    QFETCH(QString, shown);
    QCOMPARE(fileNameText(stored), shown);
  }

  void showsPathsNameByName() {
    // One path mixes CP1250 and UTF-8, so decoding it as a whole would garble one of the names.
    QCOMPARE(kalvoro::toolkit::pathText("/data/V\xfdkresy/\xc5\x98\x65z"), QStringLiteral(u"/data/Výkresy/Řez"));
  }

  void sortsStoredNamesAsShown() {
    QList<QByteArray> names{"c.dxf", "\xe8.dxf", "B.dxf", "a.dxf"};
    kalvoro::toolkit::sortStoredNames(names);
    const QList<QByteArray> expected{"a.dxf", "B.dxf", "c.dxf", "\xe8.dxf"};
    QCOMPARE(names, expected);
  }
};

QTEST_APPLESS_MAIN(TstFileNameText)
#include "tst_filenametext.moc"
