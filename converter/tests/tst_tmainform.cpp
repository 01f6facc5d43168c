/*
 * Drives the main window through its own controls on real files in a temporary folder, then checks
 * the files, the list selection, the progress window and the message boxes. QtTest runs init()
 * before each test function, and again for each data row, so a test starts with five fresh
 * drawings and newly built windows. A batch test selects rows and clicks ConvertButton; the batch
 * is over when click() returns, so the checks follow directly. File access passes through services
 * that record and can fail an opening, and message boxes go to presenters that record them and
 * return a prepared answer.
 */
#include <QtTest>

#include <optional>

#include "Main_f.h"
#include "PBar_f.h"
#include "forwarding_file_services.h"
#include "kalvoro/toolkit/application.h"
#include "kalvoro/toolkit/test_files.h"
#include "kalvoro/toolkit/test_main.h"

using kalvoro::toolkit::Application;
using kalvoro::toolkit::MessageBoxRequest;

namespace {

// The system's file services, recording which drawings a conversion opens and failing
// the opening of one chosen drawing with a chosen error number.
class RecordingFileServices : public ForwardingFileServices {
 public:
  // Filled in the order of the calls, so it shows the order of the batch as well as its extent.
  QStringList opened;
  QString failingName;
  kalvoro::OsError failure = 0;

  kalvoro::OsError OpenDrawing(kalvoro::FolderHandle folder, const std::string& name, kalvoro::FileHandle& file,
                               kalvoro::DrawingInfo& info) override {
    // The name is recorded before the failure is decided, so a drawing that fails to open is
    // listed in opened too.
    opened.append(QString::fromStdString(name));
    if (opened.constLast() == failingName) {
      // Returns without reaching the system, which leaves file and info as the caller passed them.
      return failure;
    }
    return ForwardingFileServices::OpenDrawing(folder, name, file, info);
  }
};

// Both character tables have an entry for it: Ä in Latin II, Ž in CP1250.
constexpr unsigned char kLetter = 0x8E;

// One text value and one colour number, in lines of their own.
QByteArray drawing() {
  return QByteArray("  0\r\nTEXT\r\n  1\r\n") + char(kLetter) + "\r\n 62\r\n     1\r\n  0\r\nEOF\r\n";
}

// A drawing whose header says it is in CP1250 already.
QByteArray convertedDrawing() {
  // The header goes in front of a drawing that still has a letter and a colour to convert, so
  // converting it after a Yes changes the file.
  return QByteArray("  9\r\n$DWGCODEPAGE\r\n  3\r\nANSI_1250\r\n") + drawing();
}

// A drawing of AutoCAD 2007, in UTF-8.
QByteArray modernDrawing() {
  // C5 99 and C3 AD are ř and í in UTF-8, two bytes to a letter, unlike the one-byte letter of
  // drawing().
  return QByteArray("  9\r\n$ACADVER\r\n  1\r\nAC1021\r\n  1\r\nP\xC5\x99\xC3\xAD\r\n");
}

// QVERIFY returns from this helper only: a failed write marks the test as failed, but the calling
// test goes on to its next line.
void writeFile(const QString& path, const QByteArray& content) {
  QFile file(path);
  QVERIFY(file.open(QIODevice::WriteOnly) && file.write(content) == content.size());
}

// A file that cannot be opened reads as empty, the same as a file without content.
QByteArray readFile(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Names come in row order, whatever order they were selected in, so expected lists are written
// from top to bottom.
QStringList selectedEntries(const kalvoro::toolkit::FileListBox& list) {
  QStringList names;
  for (int row = 0; row < list.count(); ++row) {
    if (list.item(row)->isSelected()) {
      names.append(list.item(row)->text());
    }
  }
  return names;
}

}  // namespace

// One object serves the whole run, so members keep their values from test to test unless init() or
// cleanup() renews them. The optionals let init() build the windows anew and let a test take them
// down early.
class TstTMainForm : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir folder_;
  // Declared before the windows and so destroyed after them; the main window works on this very
  // object, which is why a test can set failingName after the window is built.
  std::optional<RecordingFileServices> files_;
  std::optional<TMainForm> mainForm_;
  // Built with a pointer to the main window, so it has to be destroyed before mainForm_, both here
  // and wherever the two are reset.
  std::optional<TPBarForm> progressForm_;
  QList<MessageBoxRequest> shown_;
  QList<MessageBoxRequest> asked_;
  // Read when a question is asked, not when the presenter is installed. init() does not reset it,
  // so a test that expects a question sets it before the click.
  QMessageBox::StandardButton answer_ = QMessageBox::No;

  QString pathOf(const QString& name) const { return folder_.filePath(name); }

  // Adds to the selection already there. Each name must be in the list exactly as displayed, since
  // constFirst() needs a match to return.
  void select(const QStringList& names) {
    for (const QString& name : names) {
      mainForm_->FileBox->findItems(name, Qt::MatchExactly).constFirst()->setSelected(true);
    }
  }

 private slots:
  // Five drawings a.dxf to e.dxf in the working directory, which the window starts on.
  void init() {
    // Clears what the previous test left, such as .old backups, and makes the same path again,
    // because folder_ lives as long as the test object.
    QVERIFY(QDir(folder_.path()).removeRecursively() && QDir().mkpath(folder_.path()));
    for (const char* name : {"a.dxf", "b.dxf", "c.dxf", "d.dxf", "e.dxf"}) {
      QFile file(pathOf(QLatin1String(name)));
      QVERIFY(file.open(QIODevice::WriteOnly) && file.write(drawing()) == drawing().size());
    }
    // Has to come before the main window is built, since the window takes its starting folder from
    // the working directory.
    QVERIFY(QDir::setCurrent(folder_.path()));
    shown_.clear();
    // Both presenters record the box instead of showing it, so that no test waits for a person to
    // press a button.
    Application::instance()->setMessageBoxPresenter([this](const MessageBoxRequest& box) { shown_.append(box); });
    asked_.clear();
    Application::instance()->setQuestionPresenter([this](const MessageBoxRequest& box) {
      asked_.append(box);
      return answer_;
    });
    // This also destroys the services of the previous test, whose windows cleanup() has already
    // taken down.
    files_.emplace();
    mainForm_.emplace(*files_);
    progressForm_.emplace(&*mainForm_);
    mainForm_->setProgressForm(&*progressForm_);
  }

  void cleanup() {
    progressForm_.reset();
    mainForm_.reset();
    // Steps out of the folder before init() removes it; Windows does not remove a directory that
    // is some process's working directory.
    QVERIFY(QDir::setCurrent(QDir::tempPath()));
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("parent");
    // Relative to the parent named in the row: Label1 at 8, 12 in Panel1, itself at 8, 8, appears
    // at 16, 20 in the window.
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("checked");  // -1: no such state
    const auto row = [](const char* name, const char* kind, const char* parent, QRect geometry, const char* text = "",
                        int checked = -1) {
      QTest::newRow(name) << name << kind << parent << geometry << QString::fromUtf8(text) << checked;
    };
    row("Panel1", "kalvoro::toolkit::BevelPanel", "MainForm", {8, 8, 369, 201});
    row("Label1", "QLabel", "Panel1", {8, 12, 40, 13}, "Adresář:");
    row("DirectoryBox", "kalvoro::toolkit::DirectoryListBox", "Panel1", {8, 24, 169, 121});
    row("Label2", "QLabel", "Panel1", {8, 156, 24, 13}, "Disk:");
    row("DriveBox", "kalvoro::toolkit::DriveComboBox", "Panel1", {8, 168, 169, 19});
    row("Label3", "QLabel", "Panel1", {200, 12, 42, 13}, "Soubory:");
    row("FileBox", "kalvoro::toolkit::FileListBox", "Panel1", {192, 24, 169, 163});
    row("Panel2", "kalvoro::toolkit::BevelPanel", "MainForm", {8, 216, 369, 65});
    row("CodeChBox", "QCheckBox", "Panel2", {8, 8, 201, 17}, "Konverze češtiny:", 1);
    row("LWButton", "kalvoro::toolkit::RadioButton", "Panel2", {16, 24, 277, 17}, "Latin II (MS DOS) -----> CP1250 (Windows)", 1);
    row("WLButton", "kalvoro::toolkit::RadioButton", "Panel2", {16, 40, 293, 17}, "CP1250 (Windows) -----> Latin II (MS DOS)", 0);
    row("Panel3", "kalvoro::toolkit::BevelPanel", "MainForm", {224, 392, 153, 49});
    row("ConvertButton", "QPushButton", "Panel3", {8, 12, 65, 25}, "Konverze");
    row("ExitButton", "QPushButton", "Panel3", {80, 12, 65, 25}, "Konec");
    row("Panel4", "kalvoro::toolkit::BevelPanel", "MainForm", {8, 360, 369, 25});
    row("OldChBox", "QCheckBox", "Panel4", {8, 4, 345, 17}, "Zálohovat původní soubor jako jméno_souboru.old", 1);
    row("Panel5", "kalvoro::toolkit::BevelPanel", "MainForm", {8, 288, 369, 65});
    row("ColorChBox", "QCheckBox", "Panel5", {8, 8, 313, 17}, "Konverze barev:", 1);
    row("SAButton", "kalvoro::toolkit::RadioButton", "Panel5", {16, 24, 277, 17}, "SPIRIT -----> AutoCAD", 1);
    row("ASButton", "kalvoro::toolkit::RadioButton", "Panel5", {16, 40, 293, 17}, "AutoCAD -----> SPIRIT", 0);
    // A label without text, so controls() compares its whole rectangle and not only its position.
    row("Image1", "QLabel", "MainForm", {8, 408, 66, 20});
  }

  // Labels size themselves to their text, so for them only the position is fixed.
  void controls() {
    QFETCH(QString, name);
    QFETCH(QString, kind);
    QFETCH(QString, parent);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    QFETCH(int, checked);
    const auto* control = mainForm_->findChild<QWidget*>(name);
    QVERIFY(control != nullptr);
    QCOMPARE(QString::fromLatin1(control->metaObject()->className()), kind);
    QCOMPARE(control->parentWidget()->objectName(), parent);
    if (const auto* label = qobject_cast<const QLabel*>(control); label != nullptr && !text.isEmpty()) {
      QCOMPARE(label->pos(), geometry.topLeft());
      QCOMPARE(label->text(), text);
      // The width depends on the font in use, so the test asks only that the text is not cut off.
      QVERIFY(label->width() >= label->fontMetrics().horizontalAdvance(text));
    } else {
      QCOMPARE(control->geometry(), geometry);
    }
    if (const auto* button = qobject_cast<const QAbstractButton*>(control)) {
      QCOMPARE(button->text(), text);
      // A push button reports itself as unchecked, so -1 is compared as 0 here.
      QCOMPARE(button->isChecked() ? 1 : 0, checked == -1 ? 0 : checked);
    }
  }

  void windowAndFileSelectionAtStart() {
    QCOMPARE(mainForm_->windowTitle(), QStringLiteral("Konverze DXF souborů"));
    QCOMPARE(mainForm_->size(), QSize(382, 445));
    // Equal limits mean that the user cannot resize the window.
    QCOMPARE(mainForm_->minimumSize(), mainForm_->maximumSize());
    QVERIFY(mainForm_->windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!mainForm_->windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QCOMPARE(mainForm_->windowIcon().availableSizes(), QList<QSize>{QSize(32, 32)});
    // The canonical path is compared because the temporary directory may be reached through a
    // symbolic link, as on macOS, and the window reports the resolved one.
    QCOMPARE(mainForm_->DirectoryBox->directory(), QDir(folder_.path()).canonicalPath());
    QCOMPARE(mainForm_->FileBox->count(), 5);
    QVERIFY(selectedEntries(*mainForm_->FileBox).isEmpty());
    QVERIFY(!mainForm_->Label5->text().isEmpty());
  }

  void unreadableStartFolderIsReportedAndTheWindowOpensOnHome() {
    // The window from init() already stands on a readable folder, so it is taken down and built
    // again in the bad one. No progress window is made this time; cleanup() resets an empty
    // optional without effect.
    progressForm_.reset();
    mainForm_.reset();
    const QString gone = folder_.filePath(QStringLiteral("gone"));
    // Enters the folder and then removes it from under the process, which leaves a working
    // directory that no longer exists.
    QVERIFY(QDir().mkpath(gone) && QDir::setCurrent(gone) && QDir().rmdir(gone));
    mainForm_.emplace(*files_);
    // The box is raised while the window is being constructed, so the presenter must be in place
    // before that.
    QCOMPARE(shown_.size(), 1);
    QCOMPARE(shown_[0].icon, QMessageBox::Critical);
    QVERIFY(shown_[0].text.startsWith(QStringLiteral("The working directory cannot be read")));
    QCOMPARE(mainForm_->DirectoryBox->directory(), QDir::homePath());
    QCOMPARE(mainForm_->FileBox->directory(), QDir::homePath());
    // A combo box without a current entry has index -1, so the drive must have followed the move
    // to the home folder.
    QVERIFY(mainForm_->DriveBox->currentIndex() >= 0);
  }

  // The picture's bottom-left colour is left out, so the grey window shows through there.
  void pictureIsDrawnTransparently() {
    const QImage window = mainForm_->grab().toImage();
    // Image1 sits directly on the main window, so its geometry can be used as window coordinates
    // without mapping.
    const QPoint bottomLeft = mainForm_->Image1->geometry().bottomLeft();
    QCOMPARE(window.pixel(bottomLeft), qRgb(128, 128, 128));
    // A point outside the panels, the first of which starts at 8, 8, gives the bare window colour
    // to compare with.
    QCOMPARE(window.pixel(2, 2), qRgb(128, 128, 128));
    const QImage picture = mainForm_->Image1->pixmap().toImage();
    QCOMPARE(picture.size(), QSize(66, 20));
    int drawn = 0;
    for (int y = 0; y < 20; ++y) {
      for (int x = 0; x < 66; ++x) {
        drawn += window.pixel(mainForm_->Image1->pos() + QPoint(x, y)) != qRgb(128, 128, 128) ? 1 : 0;
      }
    }
    // Grey in the corner would also be seen with no picture at all, so at least one of the 66 by
    // 20 pixels must differ from the background.
    QVERIFY(drawn > 0);
  }

  // Tab stops at the checked radio button of a pair and passes over the other, so the second row
  // differs from the first only in WLButton and ASButton. The closing DriveBox shows that the
  // order wraps round.
  void tabOrder_data() {
    QTest::addColumn<QStringList>("checkFirst");
    QTest::addColumn<QStringList>("visited");
    QTest::newRow("initial settings") << QStringList{}
                                      << QStringList{"DriveBox", "DirectoryBox", "FileBox", "LWButton", "CodeChBox",
                                                     "ExitButton", "ConvertButton", "OldChBox", "SAButton", "ColorChBox",
                                                     "DriveBox"};
    QTest::newRow("other directions") << QStringList{"WLButton", "ASButton"}
                                      << QStringList{"DriveBox", "DirectoryBox", "FileBox", "WLButton", "CodeChBox",
                                                     "ExitButton", "ConvertButton", "OldChBox", "ASButton", "ColorChBox",
                                                     "DriveBox"};
  }

  void tabOrder() {
    QFETCH(QStringList, checkFirst);
    QFETCH(QStringList, visited);
    for (const QString& name : checkFirst) {
      mainForm_->findChild<QAbstractButton*>(name)->setChecked(true);
    }
    mainForm_->show();
    // The focus widget is null until the window is active, and the key presses below are sent to
    // it.
    QVERIFY(QTest::qWaitForWindowActive(&*mainForm_));
    QStringList focus{QApplication::focusWidget()->objectName()};
    // The starting control counts as the first visit, so eleven expected names take ten presses of
    // Tab.
    while (focus.size() < visited.size()) {
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      focus.append(QApplication::focusWidget()->objectName());
    }
    QCOMPARE(focus, visited);
  }

  // The two directions of each pair share a panel, Panel2 or Panel5, and exclude each other there;
  // a click in one panel must leave the pair in the other alone.
  void radioButtonsGroupedByPanel() {
    mainForm_->WLButton->click();
    QVERIFY(mainForm_->WLButton->isChecked() && !mainForm_->LWButton->isChecked());
    QVERIFY(mainForm_->SAButton->isChecked() && !mainForm_->ASButton->isChecked());
    mainForm_->ASButton->click();
    QVERIFY(mainForm_->ASButton->isChecked() && !mainForm_->SAButton->isChecked());
    QVERIFY(mainForm_->WLButton->isChecked());
    mainForm_->LWButton->click();
    QVERIFY(mainForm_->LWButton->isChecked() && !mainForm_->WLButton->isChecked());
  }

  void batchConvertsTopToBottomAndDeselects() {
    // Selected out of order on purpose: the batch has to follow the rows, a, b, c, and not the
    // order of selection.
    select({"c.dxf", "a.dxf", "b.dxf"});
    mainForm_->ConvertButton->click();
    QCOMPARE(files_->opened, (QStringList{"a.dxf", "b.dxf", "c.dxf"}));
    QVERIFY(selectedEntries(*mainForm_->FileBox).isEmpty());
    // The backups a.old, b.old and c.old now lie in the folder, but the list still has its five
    // rows.
    QCOMPARE(mainForm_->FileBox->count(), 5);
    QVERIFY(!progressForm_->isVisible());
    // Hiding the progress window does not clear its caption, so the last drawing's name can still
    // be read after the batch.
    QCOMPARE(progressForm_->windowTitle(), QStringLiteral("Konvertuje se soubor c.dxf"));
    QVERIFY(shown_.isEmpty());
    QVERIFY(readFile(pathOf("c.dxf")) != drawing());
    QCOMPARE(readFile(pathOf("d.dxf")), drawing());
  }

  void failureEndsTheBatchAndKeepsTheRestSelected() {
    files_->failingName = QStringLiteral("c.dxf");
    files_->failure = 32;
    select({"a.dxf", "b.dxf", "c.dxf", "d.dxf", "e.dxf"});
    mainForm_->ConvertButton->click();
    QCOMPARE(files_->opened, (QStringList{"a.dxf", "b.dxf", "c.dxf"}));
    // The drawings finished before the failure, a and b, are deselected. The failed c stays
    // selected with d and e, which were never opened, so another click would take up the batch
    // from there.
    QCOMPARE(selectedEntries(*mainForm_->FileBox), (QStringList{"c.dxf", "d.dxf", "e.dxf"}));
    QCOMPARE(shown_.size(), 1);
    QCOMPARE(shown_[0].text, QStringLiteral("I/O error 32."));
    QCOMPARE(shown_[0].title, QStringLiteral("tst_tmainform"));
    QCOMPARE(shown_[0].icon, QMessageBox::Critical);
    QVERIFY(!progressForm_->isVisible());
    QCOMPARE(readFile(pathOf("d.dxf")), drawing());
  }

  // Names copied from old disks: a folder named in CP1250 holding a drawing named in Latin II.
  void convertsFilesWhoseNamesAreNotUtf8() {
    // E9 and FD are é and ý in CP1250. The path is put together from bytes because such a name is
    // not valid UTF-8.
    const QByteArray folder = QFile::encodeName(folder_.path()) + "/Star\xe9 v\xfdkresy";
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    // Runs on every way out, including the early return that a failing QVERIFY or QCOMPARE makes.
    const auto removeFolder = qScopeGuard([&folder] { removeStoredFolder(folder); });
    // FC and 9F are Ř and č in Latin II. The literal is split because the e of "ez" is a
    // hexadecimal digit and would otherwise become part of the escape.
    QVERIFY(makeStoredFile(folder + "/\xfc" "ez \x9f.dxf", drawing()));
    mainForm_->DirectoryBox->setDirectoryPath(folder);
    // Folder and drawing are each displayed by their own encoding: the first name is read as
    // CP1250, the second as Latin II.
    QCOMPARE(mainForm_->DirectoryBox->currentItem()->text(), QStringLiteral(u"Staré výkresy"));
    QCOMPARE(entryTexts(*mainForm_->FileBox), QStringList{QStringLiteral(u"Řez č.dxf")});
    select({QStringLiteral(u"Řez č.dxf")});
    mainForm_->ConvertButton->click();
    QVERIFY(shown_.isEmpty());
    QCOMPARE(progressForm_->windowTitle(), QStringLiteral(u"Konvertuje se soubor Řez č.dxf"));
    const QByteArray converted = readStoredFile(folder + "/\xfc" "ez \x9f.dxf");
    QVERIFY(!converted.isEmpty() && converted != drawing());
    // The backup keeps the stored bytes of the name and changes only the extension, so it is
    // looked up by bytes and not by the displayed text.
    QCOMPARE(readStoredFile(folder + "/\xfc" "ez \x9f.old"), drawing());
  }

  // b.dxf is the drawing of the row; a.dxf and c.dxf around it are ordinary ones.
  void drawingsThatNeedNoConversion_data() {
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<int>("answer");
    QTest::addColumn<bool>("asked");
    // Separate from done: a drawing with nothing to convert keeps its bytes and yet counts as
    // done, while one refused with Ne keeps its bytes and stays selected.
    QTest::addColumn<bool>("converted");
    QTest::addColumn<bool>("done");  // deselected
    QTest::addColumn<QString>("told");
    QTest::newRow("already converted, Ano")
        << convertedDrawing() << int(QMessageBox::Yes) << true << true << true << QString();
    QTest::newRow("already converted, Ne")
        << convertedDrawing() << int(QMessageBox::No) << true << false << false << QString();
    QTest::newRow("2007 drawing")
        << modernDrawing() << int(QMessageBox::Yes) << false << false << false
        << QStringLiteral("Soubor b.dxf má texty v Unicode (AutoCAD 2007 a novější); zůstává beze změny.");
    // Its conversion would be itself: nothing to do, so it is done.
    QTest::newRow("nothing to convert") << QByteArray("  0\r\nLINE\r\n  8\r\nWALLS\r\n 62\r\n7\r\n")
                                        << int(QMessageBox::Yes) << false << false << true << QString();
  }

  void drawingsThatNeedNoConversion() {
    QFETCH(QByteArray, content);
    QFETCH(int, answer);
    QFETCH(bool, asked);
    QFETCH(bool, converted);
    QFETCH(bool, done);
    QFETCH(QString, told);
    // Replaces the content after the window has listed the folder; the name is the same, so the
    // row for b.dxf still holds.
    writeFile(pathOf("b.dxf"), content);
    answer_ = QMessageBox::StandardButton(answer);
    select({"a.dxf", "b.dxf", "c.dxf"});
    mainForm_->ConvertButton->click();
    QCOMPARE(asked_.size(), asked ? 1 : 0);
    if (asked) {
      QCOMPARE(asked_[0].title, QStringLiteral("tst_tmainform"));
      QCOMPARE(asked_[0].text, QStringLiteral("Soubor b.dxf už vypadá převedený do CP1250.\nPřesto ho převést?"));
      QCOMPARE(asked_[0].icon, QMessageBox::Question);
      QCOMPARE(asked_[0].buttons, QMessageBox::Yes | QMessageBox::YesToAll | QMessageBox::No | QMessageBox::NoToAll);
    }
    QCOMPARE(readFile(pathOf("b.dxf")) != content, converted);
    // The expected value is the same as for the content: a drawing left unchanged must not leave a
    // backup behind.
    QCOMPARE(QFile::exists(pathOf("b.old")), converted);
    QCOMPARE(selectedEntries(*mainForm_->FileBox), done ? QStringList{} : QStringList{"b.dxf"});
    // The drawing after b.dxf is converted in every row, so neither a refusal nor the notice about
    // Unicode ends the batch as an I/O error does.
    QVERIFY(readFile(pathOf("c.dxf")) != drawing());
    QCOMPARE(shown_.size(), told.isEmpty() ? 0 : 1);
    if (!told.isEmpty()) {
      QCOMPARE(shown_[0].title, QStringLiteral("tst_tmainform"));
      QCOMPARE(shown_[0].text, told);
      QCOMPARE(shown_[0].buttons, QMessageBox::StandardButtons(QMessageBox::Ok));
    }
    QVERIFY(!progressForm_->isVisible());
  }

  // b.dxf and d.dxf look converted already; an answer for all of them holds for the rest of
  // the batch, and the next press of "Konverze" asks again.
  void anAnswerForAllHoldsForTheRestOfTheBatch_data() {
    QTest::addColumn<int>("answer");
    // With two such drawings in the batch, a plain answer is asked for twice, and an answer for
    // all only once.
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("converted");
    QTest::newRow("Ano") << int(QMessageBox::Yes) << 2 << true;
    QTest::newRow("Ne") << int(QMessageBox::No) << 2 << false;
    QTest::newRow("Ano pro všechny") << int(QMessageBox::YesToAll) << 1 << true;
    QTest::newRow("Ne pro všechny") << int(QMessageBox::NoToAll) << 1 << false;
  }

  void anAnswerForAllHoldsForTheRestOfTheBatch() {
    QFETCH(int, answer);
    QFETCH(int, questions);
    QFETCH(bool, converted);
    for (const char* name : {"b.dxf", "d.dxf"}) writeFile(pathOf(name), convertedDrawing());
    answer_ = QMessageBox::StandardButton(answer);
    select({"a.dxf", "b.dxf", "c.dxf", "d.dxf", "e.dxf"});
    mainForm_->ConvertButton->click();
    QCOMPARE(asked_.size(), questions);
    for (const char* name : {"b.dxf", "d.dxf"}) {
      QCOMPARE(readFile(pathOf(name)) != convertedDrawing(), converted);
    }
    QCOMPARE(selectedEntries(*mainForm_->FileBox), converted ? QStringList{} : (QStringList{"b.dxf", "d.dxf"}));
    // Refused drawings are still selected, so a second click meets both again. Ne gives 2 + 2 = 4
    // questions in all, Ne pro všechny 1 + 1 = 2, which shows that the answer for all ended with
    // its batch.
    if (!converted) {
      mainForm_->ConvertButton->click();
      QCOMPARE(asked_.size(), 2 * questions);
    }
  }

  void nothingSelectedDoesNothing() {
    mainForm_->ConvertButton->click();
    QVERIFY(files_->opened.isEmpty());
    QVERIFY(progressForm_->windowTitle().isEmpty());
    QVERIFY(shown_.isEmpty());
  }

  void gaugeStartsEachFileAtZero() {
    // Leaves a value as if from an earlier file; the 0 checked below can then come only from the
    // start of the new one.
    progressForm_->Gauge1->setProgress(77);
    select({"a.dxf"});
    mainForm_->ConvertButton->click();
    // A drawing shorter than one block reports no progress at all.
    QCOMPARE(progressForm_->Gauge1->progress(), 0);
  }

  // Each click is the name of a switch to click before the run.
  void switchesMakeTheOptions_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QString>("codePage");  // direction, or empty when off
    QTest::addColumn<QString>("colour");    // direction, or empty when off
    QTest::addColumn<bool>("backup");
    QTest::newRow("initial") << QStringList{} << "lw" << "sa" << true;
    QTest::newRow("other directions") << QStringList{"WLButton", "ASButton"} << "wl" << "as" << true;
    QTest::newRow("code page off") << QStringList{"CodeChBox"} << "" << "sa" << true;
    QTest::newRow("colours off") << QStringList{"ColorChBox"} << "lw" << "" << true;
    QTest::newRow("no backup") << QStringList{"OldChBox"} << "lw" << "sa" << false;
    // A click on a disabled button does nothing, so this row also requires the direction to stay
    // selectable while its conversion is switched off.
    QTest::newRow("direction changed while off")
        << QStringList{"CodeChBox", "WLButton", "CodeChBox"} << "wl" << "sa" << true;
  }

  void switchesMakeTheOptions() {
    QFETCH(QStringList, clicks);
    QFETCH(QString, codePage);
    QFETCH(QString, colour);
    QFETCH(bool, backup);
    for (const QString& name : clicks) {
      mainForm_->findChild<QAbstractButton*>(name)->click();
    }
    select({"b.dxf"});
    mainForm_->ConvertButton->click();
    const std::string code = codePage.toStdString();
    // The expected bytes come from the window's own conversion functions, so the test checks which
    // direction the switches choose, not what the tables hold.
    const unsigned char text =
        code.empty() ? kLetter : mainForm_->ConvertChar(code, kLetter);
    // With colours off the line keeps its five leading spaces; a converted number is expected
    // without padding.
    const QByteArray colourLine =
        colour.isEmpty() ? QByteArray("     1") : QByteArray::number(mainForm_->ConvertColor(colour.toStdString(), 1));
    const QByteArray expected =
        QByteArray("  0\r\nTEXT\r\n  1\r\n") + char(text) + "\r\n 62\r\n" + colourLine + "\r\n  0\r\nEOF\r\n";
    QCOMPARE(readFile(pathOf("b.dxf")), expected);
    QCOMPARE(QFile::exists(pathOf("b.old")), backup);
  }
};

KALVORO_TEST_MAIN(TstTMainForm)
#include "tst_tmainform.moc"
