/*
 * Drives the real installer window and checks its layout, its tab order and what its button, its
 * closing and its typed trigger word do. Once per run, two small source files are written beside
 * the test program, where the window looks for the files to install, and message boxes are
 * diverted into a list. Before each test that list is emptied and a new temporary target folder is
 * made. The tests then open that folder in the directory list, act on the window, and check the
 * recorded boxes and the files on disk.
 */
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QGroupBox>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "Main_f.h"
#include "hidden_message.h"
#include "install_files.h"
#include "kalvoro/toolkit/application.h"
#include "kalvoro/toolkit/directory_list_box.h"
#include "kalvoro/toolkit/drive.h"
#include "kalvoro/toolkit/drive_combo_box.h"
#include "kalvoro/toolkit/test_main.h"
#include "start_folder.h"

using namespace kalvoro::installer;
using kalvoro::toolkit::Application;
using kalvoro::toolkit::MessageBoxRequest;

// The installer window, as the program starts it: with the installer's files beside the running program.
class TstTForm1 : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanupTestCase();
  void controls_data();
  void controls();
  void window();
  void memoIsFlatWrappedText();
  void tabOrderStartsAtTheDriveSelector();
  void formCreate();
  void installsIntoTheOpenedFolderAndCloses_data();
  void installsIntoTheOpenedFolderAndCloses();
  void closingCopiesNothing();
  void failureIsShownAndTheWindowStaysOpen();
  void ownFolderAsTargetCopiesNothing();
  void typedTriggerWordShowsTheMessage_data();
  void typedTriggerWordShowsTheMessage();

 private:
  QString fileInTarget(const QString& name) const { return m_target->path() + u'/' + name; }

  // Filled by the presenter set in initTestCase and emptied by init, so a count of one means one
  // box in the current test or data row.
  QList<MessageBoxRequest> m_boxes;
  // Optional so that init can replace the folder between tests; it is empty until init has run.
  std::optional<QTemporaryDir> m_target;
};

namespace {

const QByteArray kProgramContent = "program beside the installer";
const QByteArray kCompanionContent = "notes beside the installer";

// A short write counts as a failure, because the number of bytes written must equal the content's
// size.
bool writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  return file.open(QIODevice::WriteOnly) && file.write(content) == content.size();
}

// The marker for an unreadable file differs from both test contents and from an empty file, so a
// missing copy fails the comparison and shows up in its output.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

QString besideTheProgram(const QString& name) { return QCoreApplication::applicationDirPath() + u'/' + name; }

}  // namespace

// Runs once before the other tests. The application title set here is the one later expected on
// the failure and same-folder boxes, and the folder of the test program must be writable for the
// two source files.
void TstTForm1::initTestCase() {
  Application::instance()->setTitle(QStringLiteral("Instalace DXF konvertoru"));
  // The lambda keeps a pointer to this test object, so the object has to outlive any box requested
  // through the application.
  Application::instance()->setMessageBoxPresenter([this](const MessageBoxRequest& box) { m_boxes.append(box); });
  QVERIFY(writeFile(besideTheProgram(kProgramFileName), kProgramContent));
  QVERIFY(writeFile(besideTheProgram(kCompanionFileName), kCompanionContent));
}

void TstTForm1::init() {
  m_boxes.clear();
  // Replacing the value destroys the previous QTemporaryDir, which deletes its folder, so no data
  // row sees files installed by an earlier one.
  m_target.emplace();
  QVERIFY(m_target->isValid());
}

void TstTForm1::cleanupTestCase() {
  QFile::remove(besideTheProgram(kProgramFileName));
  QFile::remove(besideTheProgram(kCompanionFileName));
}

void TstTForm1::controls_data() {
  QTest::addColumn<QString>("name");
  QTest::addColumn<QString>("kind");
  QTest::addColumn<QString>("parentName");
  QTest::addColumn<QRect>("geometry");
  QTest::addColumn<QByteArray>("textProperty");
  QTest::addColumn<QString>("text");

  QTest::newRow("Label1") << "Label1"
                          << "QLabel"
                          << "Form1" << QRect(8, 8, 40, 13) << QByteArray("text") << "Adresář:";
  QTest::newRow("DirectoryListBox1") << "DirectoryListBox1"
                                     << "kalvoro::toolkit::DirectoryListBox"
                                     << "Form1" << QRect(8, 20, 168, 105) << QByteArray() << QString();
  QTest::newRow("Label2") << "Label2"
                          << "QLabel"
                          << "Form1" << QRect(8, 136, 24, 13) << QByteArray("text") << "Disk:";
  QTest::newRow("DriveComboBox1") << "DriveComboBox1"
                                  << "kalvoro::toolkit::DriveComboBox"
                                  << "Form1" << QRect(8, 148, 168, 19) << QByteArray() << QString();
  QTest::newRow("GroupBox1") << "GroupBox1"
                             << "QGroupBox"
                             << "Form1" << QRect(187, 16, 152, 109) << QByteArray("title") << " Informace ";
  // The position is relative to GroupBox1, not to the window. In a box of 152 by 109, a memo at 2,
  // 15 sized 148 by 92 leaves 2 pixels at the right (152 - 150) and 2 at the bottom (109 - 107).
  QTest::newRow("Memo1") << "Memo1"
                         << "QPlainTextEdit"
                         << "GroupBox1" << QRect(2, 15, 148, 92) << QByteArray("plainText")
                         << "Vyberte adresář, do kterého se nainstaluje konvertor čestiny souborů DXF.";
  QTest::newRow("Button1") << "Button1"
                           << "QPushButton"
                           << "Form1" << QRect(264, 144, 75, 25) << QByteArray("text") << "Instalovat";
}

void TstTForm1::controls() {
  QFETCH(QString, name);
  QFETCH(QString, kind);
  QFETCH(QString, parentName);
  QFETCH(QRect, geometry);
  QFETCH(QByteArray, textProperty);
  QFETCH(QString, text);

  TForm1 form;
  auto* control = form.findChild<QWidget*>(name);
  QVERIFY(control != nullptr);
  // The test goes by the meta-object's class name, so a subclass passes too and the toolkit
  // controls need their namespace in the name. On failure the actual class is printed.
  QVERIFY2(control->inherits(kind.toLatin1().constData()), control->metaObject()->className());
  // This is the direct parent: an extra container between a control and the window would fail
  // here, even though findChild searches through nested children.
  QCOMPARE(control->parentWidget()->objectName(), parentName);
  QCOMPARE(control->geometry(), geometry);
  // The directory and drive lists leave the property name empty, as their content depends on the
  // machine.
  if (!textProperty.isEmpty()) {
    QCOMPARE(control->property(textProperty.constData()).toString(), text);
  }
}

void TstTForm1::window() {
  TForm1 form;
  QVERIFY(form.inherits("kalvoro::toolkit::Form"));
  QCOMPARE(form.objectName(), QStringLiteral("Form1"));
  QCOMPARE(form.windowTitle(), QStringLiteral("Instalace Konvertoru češtiny v DXF"));
  // Equal minimum and maximum sizes keep the window from being resized, which the fixed control
  // positions rely on.
  QCOMPARE(form.minimumSize(), QSize(345, 176));
  QCOMPARE(form.maximumSize(), QSize(345, 176));
  const Qt::WindowFlags flags = form.windowFlags();
  QVERIFY(flags.testFlag(Qt::WindowMinimizeButtonHint));
  QVERIFY(flags.testFlag(Qt::WindowCloseButtonHint));
  QVERIFY(!flags.testFlag(Qt::WindowMaximizeButtonHint));
}

void TstTForm1::memoIsFlatWrappedText() {
  TForm1 form;
  QCOMPARE(form.Memo1->frameShape(), QFrame::NoFrame);
  QCOMPARE(form.Memo1->lineWrapMode(), QPlainTextEdit::WidgetWidth);
  QCOMPARE(form.Memo1->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QCOMPARE(form.Memo1->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
  QVERIFY(!form.Memo1->isReadOnly());
  // The memo can be edited, yet its background has to match the window's button colour, so that it
  // looks like a plain label.
  QCOMPARE(form.Memo1->palette().color(QPalette::Base), form.palette().color(QPalette::Button));
}

void TstTForm1::tabOrderStartsAtTheDriveSelector() {
  TForm1 form;
  form.show();
  // Keyboard focus exists only in an active window; without this wait focusWidget could be null
  // when the first Tab is sent.
  QVERIFY(QTest::qWaitForWindowActive(&form));
  // The first control is repeated at the end to prove that the order wraps round: five entries
  // take four Tab presses. The step from Memo1 to Button1 also shows that Tab leaves the memo,
  // where a text editor would by default insert a tab character.
  const QList<QWidget*> expected{form.DriveComboBox1, form.DirectoryListBox1, form.Memo1, form.Button1,
                                 form.DriveComboBox1};
  QList<QWidget*> visited{QApplication::focusWidget()};
  for (int step = 1; step < expected.size(); ++step) {
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    visited.append(QApplication::focusWidget());
  }
  QCOMPARE(visited, expected);
}

void TstTForm1::formCreate() {
  TForm1 form;
  // The expected folder is worked out from the drives of the machine running the test, by the same
  // functions, so the check holds whatever is mounted.
  QCOMPARE(form.DirectoryListBox1->directory(), startFolder(kalvoro::toolkit::mountedDrives()));
  QCOMPARE(form.sourceFolder(), QCoreApplication::applicationDirPath() + u'/');
  QVERIFY(m_boxes.isEmpty());
}

void TstTForm1::installsIntoTheOpenedFolderAndCloses_data() {
  QTest::addColumn<bool>("subfolderHighlighted");
  QTest::newRow("folder opened") << false;
  QTest::newRow("subfolder highlighted but not opened") << true;
}

void TstTForm1::installsIntoTheOpenedFolderAndCloses() {
  QFETCH(bool, subfolderHighlighted);

  QVERIFY(QDir(m_target->path()).mkdir(QStringLiteral("sub")));
  TForm1 form;
  form.show();
  form.DirectoryListBox1->setDirectory(m_target->path());
  if (subfolderHighlighted) {
    const auto entries = form.DirectoryListBox1->findItems(QStringLiteral("sub"), Qt::MatchExactly);
    QCOMPARE(entries.size(), 1);
    // This only moves the highlight. The opened folder stays the target, which is why sub must
    // still be empty after the installation.
    form.DirectoryListBox1->setCurrentItem(entries.first());
  }
  // The click is delivered before mouseClick returns, so the copied files and the closed window
  // can be checked straight away.
  QTest::mouseClick(form.Button1, Qt::LeftButton);

  QVERIFY(m_boxes.isEmpty());
  QVERIFY(!form.isVisible());
  QCOMPARE(readFile(fileInTarget(kProgramFileName)), kProgramContent);
  QCOMPARE(readFile(fileInTarget(kCompanionFileName)), kCompanionContent);
  QVERIFY(QDir(m_target->path() + QStringLiteral("/sub")).isEmpty());
}

// Opening a folder in the list must not write to it; copying belongs to the button alone.
void TstTForm1::closingCopiesNothing() {
  TForm1 form;
  form.show();
  form.DirectoryListBox1->setDirectory(m_target->path());
  QVERIFY(form.close());
  QVERIFY(QDir(m_target->path()).isEmpty());
}

void TstTForm1::failureIsShownAndTheWindowStaysOpen() {
  // A folder in the companion file's place can be neither deleted as a file nor overwritten.
  QVERIFY(QDir(m_target->path()).mkdir(kCompanionFileName));
  TForm1 form;
  form.show();
  form.DirectoryListBox1->setDirectory(m_target->path());
  QTest::mouseClick(form.Button1, Qt::LeftButton);

  // A failed comparison leaves the test function at once, so m_boxes[0] is read only when a box
  // was recorded.
  QCOMPARE(m_boxes.size(), 1);
  QCOMPARE(m_boxes[0].title, QStringLiteral("Instalace DXF konvertoru"));
  QCOMPARE(m_boxes[0].icon, QMessageBox::Critical);
  QCOMPARE(m_boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  // The message is a heading followed by a line with the file name and the reason, so this one
  // failure gives two lines.
  const QStringList lines = m_boxes[0].text.split(u'\n');
  QCOMPARE(lines.size(), 2);
  QCOMPARE(lines[0], QStringLiteral("Instalace se nezdařila:"));
  QCOMPARE(lines[1], kCompanionFileName + QStringLiteral(": nelze zkopírovat (v cílovém adresáři je adresář tohoto jména)"));
  QVERIFY(form.isVisible());
  // The failure is found before anything is copied: no half installation.
  QVERIFY(!QFile::exists(fileInTarget(kProgramFileName)));
}

void TstTForm1::ownFolderAsTargetCopiesNothing() {
  // The installer's own folder, reached through a link so that its spelling differs.
  const QString link = m_target->path() + QStringLiteral("/link");
  QVERIFY(QFile::link(QCoreApplication::applicationDirPath(), link));
  TForm1 form;
  form.show();
  form.DirectoryListBox1->setDirectory(link);
  QTest::mouseClick(form.Button1, Qt::LeftButton);

  QCOMPARE(m_boxes.size(), 1);
  QCOMPARE(m_boxes[0].title, QStringLiteral("Instalace DXF konvertoru"));
  QCOMPARE(m_boxes[0].icon, QMessageBox::Information);
  QCOMPARE(m_boxes[0].text,
           QStringLiteral("Soubory %1 a %2 v tomto adresáři už jsou: instalace se spouští právě odtud.")
               .arg(kProgramFileName, kCompanionFileName));
  QVERIFY(form.isVisible());
  // Copying a file onto itself could delete or truncate its only source, so both originals must
  // still hold their full content.
  QCOMPARE(readFile(besideTheProgram(kProgramFileName)), kProgramContent);
  QCOMPARE(readFile(besideTheProgram(kCompanionFileName)), kCompanionContent);
}

void TstTForm1::typedTriggerWordShowsTheMessage_data() {
  QTest::addColumn<bool>("withRepeats");
  QTest::newRow("each key released once") << false;
  QTest::newRow("a held key's repeats") << true;
}

void TstTForm1::typedTriggerWordShowsTheMessage() {
  QFETCH(bool, withRepeats);

  TForm1 form;
  form.show();
  form.DirectoryListBox1->setDirectory(m_target->path());
  // Going through QByteArray leaves out the literal's terminating zero, which a loop over the bare
  // literal would send as an eighth key.
  for (const char letter : QByteArray("velryba")) {
    if (withRepeats) {
      // The last argument marks the release as an auto-repeat. The key is counted from A: for v,
      // 'v' - 'a' is 21, and Key_A + 21 is Key_V. If such releases were counted, the letters would
      // arrive doubled and the word would not match.
      QKeyEvent repeatedRelease(QEvent::KeyRelease, Qt::Key_A + (letter - 'a'), Qt::NoModifier, QString(), true);
      QCoreApplication::sendEvent(form.DirectoryListBox1, &repeatedRelease);
    }
    QTest::keyClick(form.DirectoryListBox1, letter);
  }

  QCOMPARE(m_boxes.size(), 1);
  // This message carries its own title instead of the application title set in initTestCase.
  QCOMPARE(m_boxes[0].title, QStringLiteral("Information"));
  QCOMPARE(m_boxes[0].icon, QMessageBox::Information);
  QCOMPARE(m_boxes[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
  QCOMPARE(m_boxes[0].text, QStringLiteral("Našel jsi velrybu! Ať se ti výkresy převádějí bez chyb. Žije Kalvoro!"));
  // The typed letters go to the directory list itself, so this makes sure they have not opened
  // another folder.
  QCOMPARE(form.DirectoryListBox1->directory(), m_target->path());
}

KALVORO_TEST_MAIN(TstTForm1)
#include "tst_tform1.moc"
