/*
 * Drives a DirectoryListBox tied to a FileListBox over a real folder tree, by mouse and keyboard.
 * Before each test init() builds plans/2024 below a temporary folder, points both lists at it and
 * shows the window; cleanup() clears it all, since tests add and delete entries. The list holds
 * the path from the root down to the current folder, one row a level, then the subfolders one
 * level deeper, so a path entry's row equals its level. Error boxes land in shown_, which tells a
 * test whether opening failed.
 */
#include <QtTest>

#include "kalvoro/toolkit/application.h"
#include "kalvoro/toolkit/directory_list_box.h"
#include "kalvoro/toolkit/file_list_box.h"
#include "kalvoro/toolkit/test_files.h"
#include "kalvoro/toolkit/test_main.h"

using kalvoro::toolkit::Application;
using kalvoro::toolkit::DirectoryListBox;
using kalvoro::toolkit::FileListBox;
using kalvoro::toolkit::MessageBoxRequest;

namespace {

// The entries of the list as "LEVEL TEXT", from the current directory's entry on.
QStringList entriesFromCurrent(const DirectoryListBox& list) {
  QStringList entries;
  // Rows above the current one depend on where the temporary folder lies, so they are left out.
  // This relies on the highlight being on the current folder.
  for (int row = list.currentRow(); row < list.count(); ++row) {
    const QListWidgetItem* entry = list.item(row);
    entries.append(QString::number(entry->data(DirectoryListBox::LevelRole).toInt()) + u' ' + entry->text());
  }
  return entries;
}

}  // namespace

class TstDirectoryListBox : public QObject {
  Q_OBJECT

 private:
  QTemporaryDir base_;
  QString current_;  // base/plans/2024, with subdirectories and one drawing
  QList<MessageBoxRequest> shown_;
  // Both lists are children of window_ and are deleted with it.
  DirectoryListBox* list_ = nullptr;
  FileListBox* files_ = nullptr;
  QWidget* window_ = nullptr;

  // Gives -1 when no entry has exactly this text, since value(0) is then null.
  int rowOf(const QString& text) const { return list_->row(list_->findItems(text, Qt::MatchExactly).value(0)); }

 private slots:
  void init() {
    current_ = base_.filePath(QStringLiteral("plans/2024"));
    // The folders come before the file because making them also creates plans/2024. Mixed case
    // shows that sorting ignores it, and ".hidden" must not be listed.
    QVERIFY(makeEntries(current_, {"dir Zeta", "dir alpha", "dir .hidden", "dir Beta", "plan.dxf"}));
    shown_.clear();
    Application::instance()->setMessageBoxPresenter([this](const MessageBoxRequest& box) { shown_.append(box); });
    window_ = new QWidget;
    list_ = new DirectoryListBox(window_);
    list_->setGeometry(0, 0, 169, 240);
    files_ = new FileListBox(window_);
    files_->setGeometry(170, 0, 169, 240);
    files_->setMask(QStringLiteral("*.dxf"));
    list_->setFileList(files_);
    // With the file list attached, this call moves both lists.
    list_->setDirectory(current_);
    window_->show();
    QVERIFY(QTest::qWaitForWindowExposed(window_));
  }

  void cleanup() {
    delete window_;
    QVERIFY(QDir(base_.path()).removeRecursively());
    // base_ outlives the single test and keeps its path, so the folder is made again, empty, for
    // the next init().
    QVERIFY(QDir().mkpath(base_.path()));
  }

  void treeOfPathAndSubdirectories() {
    const QStringList steps = current_.split(u'/', Qt::SkipEmptyParts);
    QCOMPARE(list_->item(0)->text(), QStringLiteral("/"));
    // For "/tmp/x/plans/2024" there are 4 steps: the root takes row 0 and "2024" row 4.
    QCOMPARE(list_->currentRow(), steps.size());
    for (int level = 1; level <= steps.size(); ++level) {
      QCOMPARE(list_->item(level)->text(), steps[level - 1]);
      QCOMPARE(list_->item(level)->data(DirectoryListBox::LevelRole).toInt(), level);
    }
    // Subfolders lie one level below the current folder, at 5 when that is at 4.
    const QString sub = QString::number(steps.size() + 1) + u' ';
    QCOMPARE(entriesFromCurrent(*list_),
             (QStringList{QString::number(steps.size()) + QStringLiteral(" 2024"), sub + "alpha", sub + "Beta", sub + "Zeta"}));
    QCOMPARE(list_->directory(), current_);
    QCOMPARE(files_->directory(), current_);
  }

  void opensHighlightedEntry_data() {
    QTest::addColumn<QString>("entry");
    QTest::addColumn<QString>("how");
    QTest::addColumn<QString>("opened");
    QTest::newRow("subdirectory by double click") << "Beta" << "double click" << "plans/2024/Beta";
    QTest::newRow("subdirectory by Enter") << "alpha" << "Enter" << "plans/2024/alpha";
    QTest::newRow("path entry by double click") << "plans" << "double click" << "plans";
    QTest::newRow("single click only highlights") << "Zeta" << "click" << "plans/2024";
  }

  void opensHighlightedEntry() {
    QFETCH(QString, entry);
    QFETCH(QString, how);
    QFETCH(QString, opened);
    const QRect place = list_->visualItemRect(list_->item(rowOf(entry)));
    // This highlights the entry, which is all the "click" row does; Enter then acts on the
    // highlighted entry.
    QTest::mouseClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    if (how == QStringLiteral("double click")) {
      QTest::mouseDClick(list_->viewport(), Qt::LeftButton, Qt::NoModifier, place.center());
    } else if (how == QStringLiteral("Enter")) {
      QTest::keyClick(list_, Qt::Key_Return);
    }
    const QString expected = base_.filePath(opened);
    QCOMPARE(list_->directory(), expected);
    QCOMPARE(files_->directory(), expected);
    // The number of slashes in a path is its level and so its row: "/tmp/x/plans" has 3 and sits
    // in row 3.
    const auto currentEntry = expected.count(u'/');
    QCOMPARE(list_->item(static_cast<int>(currentEntry))->data(DirectoryListBox::PathRole).toString(), expected);
    QVERIFY(shown_.isEmpty());
  }

  void entersFoldersWhoseNamesAreNotUtf8() {
    // The bytes 0xE9 and 0xFD are "é" and "ý" in CP1250, but standing alone like this they are not
    // valid UTF-8.
    const QByteArray folder = QFile::encodeName(current_) + "/Star\xe9 v\xfdkresy";
    QVERIFY(::mkdir(folder.constData(), 0755) == 0);
    // The removal through Qt in cleanup() cannot delete such names. The guard also runs when a
    // failed check returns early.
    const auto removeFolder = qScopeGuard([&folder] { removeStoredFolder(folder); });
    QVERIFY(makeStoredFile(folder + "/pl\xe1n.dxf", "0\r\nEOF\r\n"));
    // Going up and back makes the lists read the folder again and find the new entry.
    list_->setDirectory(base_.filePath(QStringLiteral("plans")));
    list_->setDirectory(current_);
    const int row = rowOf(QStringLiteral(u"Staré výkresy"));
    QVERIFY(row > 0);
    list_->setCurrentRow(row);
    QTest::keyClick(list_, Qt::Key_Return);
    QVERIFY(shown_.isEmpty());
    // directoryPath() keeps the stored bytes, while directory() gives them as readable text.
    QCOMPARE(list_->directoryPath(), folder);
    QCOMPARE(list_->directory(), current_ + QStringLiteral(u"/Staré výkresy"));
    QCOMPARE(files_->directoryPath(), folder);
    QCOMPARE(entryTexts(*files_), QStringList{QStringLiteral(u"plán.dxf")});
  }

  void rootEntryOpensRoot() {
    list_->setCurrentRow(0);
    QTest::keyClick(list_, Qt::Key_Return);
    QCOMPARE(list_->directory(), QDir::rootPath());
    // The 1 is the root's own entry; the rest are its visible subfolders.
    QCOMPARE(list_->count(), 1 + QDir::root().entryList(QDir::Dirs | QDir::NoDotAndDotDot).size());
    QCOMPARE(list_->item(1)->data(DirectoryListBox::LevelRole).toInt(), 1);
  }

  void openingCurrentDirectoryDoesNotRereadFiles() {
    // The file is made after the list was read, so it shows up only if the folder is read again.
    QVERIFY(makeEntries(current_, {"later.dxf"}));
    list_->setCurrentRow(rowOf(QStringLiteral("2024")));
    QTest::keyClick(list_, Qt::Key_Return);
    QCOMPARE(entryTexts(*files_), QStringList{"plan.dxf"});
    // Leaving the folder and coming back does read it again.
    list_->setDirectory(base_.filePath(QStringLiteral("plans")));
    list_->setDirectory(current_);
    QCOMPARE(entryTexts(*files_), (QStringList{"later.dxf", "plan.dxf"}));
  }

  void directoryThatCannotBeEnteredKeepsTheLists() {
    const QStringList before = entriesFromCurrent(*list_);
    // The folder goes while its entry is still listed, so opening that entry has to fail.
    QVERIFY(QDir(current_).rmdir(QStringLiteral("alpha")));
    list_->setCurrentRow(rowOf(QStringLiteral("alpha")));
    QTest::keyClick(list_, Qt::Key_Return);
    QCOMPARE(shown_.size(), 1);
    QCOMPARE(shown_[0].text, current_ + QStringLiteral("/alpha: no such directory."));
    QCOMPARE(shown_[0].icon, QMessageBox::Critical);
    QCOMPARE(list_->directory(), current_);
    QCOMPARE(files_->directory(), current_);
    QCOMPARE(entryTexts(*files_), QStringList{"plan.dxf"});
    // entriesFromCurrent starts at the highlight, which must be back on "2024" to compare with the
    // earlier result; "alpha" is still in it, as the list was not read again.
    list_->setCurrentRow(rowOf(QStringLiteral("2024")));
    QCOMPARE(entriesFromCurrent(*list_), before);
  }
};

KALVORO_TEST_MAIN(TstDirectoryListBox)
#include "tst_directorylistbox.moc"
