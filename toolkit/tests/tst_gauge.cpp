/*
 * Checks a percentage gauge from three sides: the value it stores, how often it repaints and the
 * pixels it draws. Values are clamped to 0..100 before anything else is decided, and a changed
 * value is painted at once inside setProgress. Repaints are counted in a subclass, while the
 * drawing is read from composeImage without showing a window.
 */
#include <QtTest>

#include "kalvoro/toolkit/gauge.h"
#include "kalvoro/toolkit/test_main.h"

using kalvoro::toolkit::Gauge;

namespace {

const QRgb kBlack = qRgb(0, 0, 0);
const QRgb kWhite = qRgb(255, 255, 255);
const QRgb kBlue = qRgb(0, 0, 255);
const QRgb kYellow = qRgb(255, 255, 0);

// Counts how often the gauge is painted.
class CountingGauge : public Gauge {
 public:
  int paints = 0;

 protected:
  void paintEvent(QPaintEvent* event) override {
    // Counts, then hands over to the real painting, so the gauge behaves as it would without the
    // counter.
    ++paints;
    Gauge::paintEvent(event);
  }
};

}  // namespace

class TstGauge : public QObject {
  Q_OBJECT

 private slots:
  void setProgressClamps_data() {
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("shown");
    QTest::newRow("below the range") << -5 << 0;
    // The extreme int values show that clamping does not overflow on the way.
    QTest::newRow("far below") << std::numeric_limits<int>::min() << 0;
    QTest::newRow("lowest") << 0 << 0;
    QTest::newRow("inside") << 37 << 37;
    QTest::newRow("highest") << 100 << 100;
    QTest::newRow("above the range") << 250 << 100;
    QTest::newRow("far above") << std::numeric_limits<int>::max() << 100;
  }

  void setProgressClamps() {
    QFETCH(int, value);
    QFETCH(int, shown);
    Gauge gauge;
    gauge.setProgress(value);
    QCOMPARE(gauge.progress(), shown);
    QCOMPARE(gauge.percentDone(), shown);
  }

  void repaintsOnceWhenShownPercentChanges_data() {
    QTest::addColumn<int>("before");
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("repaints");
    QTest::newRow("equal value") << 40 << 40 << 0;
    QTest::newRow("next percent") << 40 << 41 << 1;
    QTest::newRow("back to zero") << 40 << 0 << 1;
    // The comparison is made after clamping: -5 becomes 0, which is already shown, so nothing is
    // painted. From 99, 250 becomes 100 and paints once.
    QTest::newRow("clamped to the current zero") << 0 << -5 << 0;
    QTest::newRow("clamped to the current hundred") << 100 << 250 << 0;
    QTest::newRow("clamped to a new hundred") << 99 << 250 << 1;
  }

  void repaintsOnceWhenShownPercentChanges() {
    QFETCH(int, before);
    QFETCH(int, value);
    QFETCH(int, repaints);
    CountingGauge gauge;
    gauge.resize(297, 25);
    gauge.setProgress(before);
    gauge.show();
    QVERIFY(QTest::qWaitForWindowExposed(&gauge));
    // Paints still pending from showing the window are worked off before the counter is cleared;
    // otherwise they could be counted as caused by setProgress.
    QCoreApplication::processEvents();
    gauge.paints = 0;
    gauge.setProgress(value);
    // The repaint happens inside the setter, not later in the event loop.
    QCOMPARE(gauge.paints, repaints);
  }

  void composition_data() {
    QTest::addColumn<int>("percent");
    QTest::newRow("0 %") << 0;
    QTest::newRow("1 %: no blue yet") << 1;
    QTest::newRow("2 %") << 2;
    QTest::newRow("50 %") << 50;
    QTest::newRow("99 %") << 99;
    QTest::newRow("100 %") << 100;
  }

  // Frame black; blue left of column F and white from it on; the text inverts both.
  void composition() {
    QFETCH(int, percent);
    Gauge gauge;
    gauge.resize(297, 25);
    gauge.setProgress(percent);
    const QImage image = gauge.composeImage();
    // Integer division rounds down. At width 297, 50 % gives 296 * 50 / 100 = 148, so inner
    // columns 1 to 147 are blue. At 100 % it gives 296, the right frame column, and the whole
    // inside is blue.
    const int fillEnd = (image.width() - 1) * percent / 100;
    int textPixels = 0;
    for (int y = 0; y < image.height(); ++y) {
      for (int x = 0; x < image.width(); ++x) {
        // The alpha byte is forced to opaque because the colour constants made by qRgb have it set
        // and an image without alpha need not.
        const QRgb pixel = image.pixel(x, y) | 0xff000000u;
        const bool frame = x == 0 || y == 0 || x == image.width() - 1 || y == image.height() - 1;
        if (frame) {
          QVERIFY2(pixel == kBlack, qPrintable(QStringLiteral("frame at %1,%2").arg(x).arg(y)));
          continue;
        }
        const QRgb under = x < fillEnd ? kBlue : kWhite;
        const QRgb inverse = x < fillEnd ? kYellow : kBlack;
        // Only the two pure colours are accepted, so text with smoothed edges would fail. Where
        // the fill ends inside a character, its left part must be yellow and the rest black.
        QVERIFY2(pixel == under || pixel == inverse, qPrintable(QStringLiteral("inner at %1,%2").arg(x).arg(y)));
        textPixels += pixel == inverse ? 1 : 0;
      }
    }
    // Without this count, a gauge that draws no text at all would pass the loop above.
    QVERIFY(textPixels > 0);
  }
};

KALVORO_TEST_MAIN(TstGauge)
#include "tst_gauge.moc"
