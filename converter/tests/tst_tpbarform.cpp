/*
 * Checks the progress window without the main window or a batch: where its controls sit, its fixed
 * size and title bar buttons, and how it shows itself over an owner. Each test builds its own
 * form, so none depends on another.
 */
#include <QtTest>

#include "PBar_f.h"
#include "kalvoro/toolkit/test_main.h"

class TstTPBarForm : public QObject {
  Q_OBJECT

 private slots:
  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("parent");
    QTest::addColumn<QRect>("geometry");
    QTest::newRow("Panel1") << "Panel1" << "PBarForm" << QRect(8, 8, 313, 41);
    QTest::newRow("Gauge1") << "Gauge1" << "Panel1" << QRect(8, 8, 297, 25);
  }

  void controls() {
    QFETCH(QString, name);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    TPBarForm form;
    const auto* control = form.findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    QCOMPARE(control->geometry(), geometry);
  }

  void windowFrame() {
    TPBarForm form;
    QCOMPARE(form.size(), QSize(328, 57));
    QCOMPARE(form.minimumSize(), form.maximumSize());
    const Qt::WindowFlags flags = form.windowFlags();
    QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(form.grab().toImage().pixel(2, 2), qRgb(128, 128, 128));
    QCOMPARE(form.Gauge1->progress(), 0);
  }

  void showsAtItsPlaceEveryTime() {
    QWidget owner;
    TPBarForm form(&owner);
    form.showInFront();
    QVERIFY(form.isVisible());
    QCOMPARE(form.pos(), TPBarForm::kScreenPosition);
    // Moved away and hidden, the window must return to kScreenPosition and not to 10, 10. The
    // gauge keeps its 64, so setting it back to zero is up to the caller.
    form.move(10, 10);
    form.hide();
    form.Gauge1->setProgress(64);
    form.showInFront();
    QCOMPARE(form.pos(), TPBarForm::kScreenPosition);
    QCOMPARE(form.Gauge1->progress(), 64);
    // Showing the progress window must not leave its owner disabled.
    QVERIFY(owner.isEnabled());
  }
};

KALVORO_TEST_MAIN(TstTPBarForm)
#include "tst_tpbarform.moc"
