/*
 * Checks how the application object derives its title, finishes error texts, catches what event
 * handlers throw and asks questions. A slot ending in _data feeds rows to the slot named before
 * the suffix, which runs once for each row. Error boxes go to a presenter that the tests replace
 * with a recording lambda, while the question appears as a real modal box that a timer answers.
 */
#include <QtTest>
#include <QAbstractButton>
#include <QTimer>

#include <stdexcept>

#include "kalvoro/toolkit/application.h"
#include "kalvoro/toolkit/test_main.h"

using kalvoro::toolkit::Application;
using kalvoro::toolkit::MessageBoxRequest;

class TstApplication : public QObject {
  Q_OBJECT

 private slots:
  void titleFromProgramPath_data() {
    QTest::addColumn<QString>("path");
    QTest::addColumn<QString>("title");
    QTest::newRow("plain name") << "/opt/kalvoro/Kalvoro" << "Kalvoro";
    QTest::newRow("capitals with extension") << "/mnt/c/KALVORO.EXE" << "Kalvoro";
    // The cut is at the first dot, not the last, so ".tar" goes as well.
    QTest::newRow("cut at the first dot") << "/usr/bin/kalvoro.tar.exe" << "kalvoro";
    // Letters after the first are lowered: "i" stays as it is and "NSTALL" becomes "nstall".
    QTest::newRow("first character unchanged") << "/x/iNSTALL" << "install";
    QTest::newRow("dot in a directory only") << "/home/a.b/Program" << "Program";
    QTest::newRow("nothing before the dot") << "/x/.Kalvoro" << "";
    // Lowering has to reach beyond ASCII: "Ť", "Č" and "Ý" become small, while the leading "Ž" is
    // kept.
    QTest::newRow("accented capitals") << "/x/ŽLUŤOUČKÝ.exe" << "Žluťoučký";
  }

  void titleFromProgramPath() {
    QFETCH(QString, path);
    QFETCH(QString, title);
    QCOMPARE(Application::titleFromProgramPath(path), title);
  }

  void errorBoxText_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("text");
    // A dot is added when the last character's code lies above that of the dot, 0x2E. The slash,
    // 0x2F, gets one and the dash, 0x2D, does not, which pins the limit from both sides.
    QTest::newRow("letter") << "File access denied" << "File access denied.";
    QTest::newRow("digit") << "I/O error 32" << "I/O error 32.";
    QTest::newRow("slash, just above the dot") << "/home/user/" << "/home/user/.";
    QTest::newRow("dot itself") << "Done." << "Done.";
    QTest::newRow("dash, just below the dot") << "pre-" << "pre-";
    QTest::newRow("exclamation mark") << "Stop!" << "Stop!";
    QTest::newRow("closing bracket above") << "mode [a]" << "mode [a].";
    // There is no last character to compare, so the text stays empty.
    QTest::newRow("empty") << "" << "";
    QTest::newRow("non-ASCII letter") << "Chyba č" << "Chyba č.";
  }

  void errorBoxText() {
    QFETCH(QString, message);
    QFETCH(QString, text);
    QCOMPARE(Application::errorBoxText(message), text);
  }

  void exceptionFromHandlerReachesErrorBox() {
    QList<MessageBoxRequest> shown;
    // The box is recorded instead of shown, so nothing waits for a click.
    Application::instance()->setMessageBoxPresenter([&shown](const MessageBoxRequest& box) { shown.append(box); });
    // The exception must not leave runEventHandler; its what() text reaches the box with the dot
    // added.
    Application::runEventHandler([] { throw std::runtime_error("Disk full"); });
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].title, Application::instance()->title());
    QCOMPARE(shown[0].text, QStringLiteral("Disk full."));
    QCOMPARE(shown[0].icon, QMessageBox::Critical);
    QCOMPARE(shown[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  }

  void handlerWithoutExceptionShowsNothing() {
    QList<MessageBoxRequest> shown;
    Application::instance()->setMessageBoxPresenter([&shown](const MessageBoxRequest& box) { shown.append(box); });
    bool ran = false;
    Application::runEventHandler([&ran] { ran = true; });
    QVERIFY(ran);
    QVERIFY(shown.isEmpty());
  }

  void questionBoxAnswersWithItsCzechButtons_data() {
    QTest::addColumn<QString>("clicked");
    QTest::addColumn<int>("answer");
    QTest::newRow("Ano") << "Ano" << int(QMessageBox::Yes);
    QTest::newRow("Ano pro všechny") << "Ano pro všechny" << int(QMessageBox::YesToAll);
    QTest::newRow("Ne") << "Ne" << int(QMessageBox::No);
    QTest::newRow("Ne pro všechny") << "Ne pro všechny" << int(QMessageBox::NoToAll);
  }

  void questionBoxAnswersWithItsCzechButtons() {
    QFETCH(QString, clicked);
    QFETCH(int, answer);
    QStringList buttons;
    QString title;
    // The box is modal: it is looked at and answered from the event loop it runs.
    QTimer::singleShot(0, [&] {
      auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
      QVERIFY(box != nullptr);
      title = box->windowTitle();
      for (QAbstractButton* button : box->buttons()) {
        buttons.append(button->text());
        // The click ends the box's own loop, but ask() returns only after this lambda has, so the
        // remaining texts are still collected.
        if (button->text() == clicked) button->click();
      }
    });
    QCOMPARE(int(Application::instance()->ask(QStringLiteral("Přesto převést?"))), answer);
    // Which buttons there are is checked, not their order, so the texts are sorted to match the
    // expected list.
    buttons.sort();
    QCOMPARE(buttons, (QStringList{"Ano", "Ano pro všechny", "Ne", "Ne pro všechny"}));
    QCOMPARE(title, Application::instance()->title());
  }

  void titleIsTakenFromThisProgram() {
    // The title comes from the test's own executable, so this fails if the program is built under
    // another name.
    QCOMPARE(Application::instance()->title(), QStringLiteral("tst_application"));
  }

  void fontIsEightPointDialogFont() {
    QCOMPARE(QApplication::font().family(), QStringLiteral("MS Sans Serif"));
    // Eight points at 96 dots per inch are 8 * 96 / 72 = 10.67, rounded to 11 pixels.
    QCOMPARE(QApplication::font().pixelSize(), 11);
  }
};

KALVORO_TEST_MAIN(TstApplication)
#include "tst_application.moc"
