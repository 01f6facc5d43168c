/*
 * Checks where a window is placed to be centred, first as plain arithmetic on rectangles and then
 * with a real window on the current screen.
 */
#include <QtTest>

#include "kalvoro/toolkit/form.h"
#include "kalvoro/toolkit/test_main.h"

using kalvoro::toolkit::centredFramePosition;
using kalvoro::toolkit::Form;

class TstForm : public QObject {
  Q_OBJECT

 private slots:
  void centresTheFrameNotTheClientArea_data() {
    QTest::addColumn<QRect>("available");
    QTest::addColumn<QSize>("client");
    QTest::addColumn<QMargins>("frame");
    QTest::addColumn<QPoint>("position");
    // The remaining space is halved and rounded down: (1024 - 382) / 2 = 321 and (768 - 445) / 2 =
    // 161.
    QTest::newRow("no frame") << QRect(0, 0, 1024, 768) << QSize(382, 445) << QMargins() << QPoint(321, 161);
    // A caption of 20 pixels and borders of 1: the frame is 384 x 466, so its top sits 10
    // pixels higher than the client area alone would put it.
    QTest::newRow("caption and border") << QRect(0, 0, 1024, 768) << QSize(382, 445) << QMargins(1, 20, 1, 1)
                                        << QPoint(320, 151);
    // The frame is 336 x 85, and the offset of the available area is added: 32 + (736 - 85) / 2 =
    // 357.
    QTest::newRow("screen with a panel above") << QRect(0, 32, 1024, 736) << QSize(328, 57) << QMargins(4, 24, 4, 4)
                                               << QPoint(344, 357);
    QTest::newRow("second screen") << QRect(1920, 0, 1280, 1024) << QSize(382, 445) << QMargins(1, 20, 1, 1)
                                   << QPoint(2368, 279);
  }

  void centresTheFrameNotTheClientArea() {
    QFETCH(QRect, available);
    QFETCH(QSize, client);
    QFETCH(QMargins, frame);
    QFETCH(QPoint, position);
    QCOMPARE(centredFramePosition(available, client, frame), position);
  }

  void shownWindowSitsInTheMiddleOfItsScreen() {
    Form form(QSize(382, 445), Qt::gray);
    form.centreOnScreen();
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Compared only once the window is exposed, because the size of the frame around it is not
    // dependable before that.
    QCOMPARE(form.frameGeometry().center(), form.screen()->availableGeometry().center());
  }
};

KALVORO_TEST_MAIN(TstForm)
#include "tst_form.moc"
