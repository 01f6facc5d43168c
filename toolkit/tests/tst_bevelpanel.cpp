/*
 * Renders a panel into an image and compares single pixels with its palette. The rows describe two
 * rings, each one pixel wide: the outer is light at the top and left and dark at the bottom and
 * right, the inner is the reverse, and the button colour fills the rest.
 */
#include <QtTest>

#include "kalvoro/toolkit/bevel_panel.h"
#include "kalvoro/toolkit/test_main.h"

using kalvoro::toolkit::BevelPanel;

class TstBevelPanel : public QObject {
  Q_OBJECT

 private slots:
  void bevels_data() {
    QTest::addColumn<QPoint>("point");
    QTest::addColumn<QPalette::ColorRole>("role");
    // The points fit a panel of 100 by 50: the outer ring lies at 0, 99 and 49, the inner at 1, 98
    // and 48.
    QTest::newRow("outer top") << QPoint(50, 0) << QPalette::Light;
    QTest::newRow("outer left") << QPoint(0, 25) << QPalette::Light;
    QTest::newRow("outer bottom") << QPoint(50, 49) << QPalette::Dark;
    QTest::newRow("outer right") << QPoint(99, 25) << QPalette::Dark;
    QTest::newRow("inner top") << QPoint(50, 1) << QPalette::Dark;
    QTest::newRow("inner left") << QPoint(1, 25) << QPalette::Dark;
    QTest::newRow("inner bottom") << QPoint(50, 48) << QPalette::Light;
    QTest::newRow("inner right") << QPoint(98, 25) << QPalette::Light;
    QTest::newRow("face next to the bevel") << QPoint(2, 2) << QPalette::Button;
    QTest::newRow("face in the middle") << QPoint(50, 25) << QPalette::Button;
  }

  void bevels() {
    QFETCH(QPoint, point);
    QFETCH(QPalette::ColorRole, role);
    BevelPanel panel;
    panel.resize(100, 50);
    const QImage image = panel.grab().toImage();
    QCOMPARE(image.pixel(point), panel.palette().color(role).rgb());
  }

  // If these colours were equal, the pixel checks could pass on a panel without a bevel.
  void bevelColoursDiffer() {
    const QPalette colors = BevelPanel().palette();
    QVERIFY(colors.color(QPalette::Light) != colors.color(QPalette::Dark));
    QVERIFY(colors.color(QPalette::Button) != colors.color(QPalette::Dark));
  }
};

KALVORO_TEST_MAIN(TstBevelPanel)
#include "tst_bevelpanel.moc"
