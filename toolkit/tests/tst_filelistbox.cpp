/*
 * Checks a list of the files in one folder whose names match a mask. Each test fills a temporary
 * folder, sets the mask, then the directory, and compares the shown texts in order. An item
 * carries two names, the readable text and the exact stored bytes, and selection by name works on
 * the bytes. The last test clicks on real rows and therefore needs the window on screen.
 */
#include <QtTest>

#include "kalvoro/toolkit/file_list_box.h"
#include "kalvoro/toolkit/test_files.h"
#include "kalvoro/toolkit/test_main.h"

using kalvoro::toolkit::FileListBox;

class TstFileListBox : public QObject {
  Q_OBJECT

 private slots:
  void listsMatchingFiles_data() {
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("listed");
    // This row also pins the order: by character codes B.DXF (B is 66) would come before a.dxf (a
    // is 97).
    QTest::newRow("mask ignores letter case")
        << QStringList{"a.dxf", "B.DXF", "c.Dxf", "d.txt", "e.dxf.txt"} << QStringList{"a.dxf", "B.DXF", "c.Dxf"};
    QTest::newRow("hidden files left out") << QStringList{".hidden.dxf", "shown.dxf"} << QStringList{"shown.dxf"};
    // In an entry, a leading "dir" or "read-only" tells makeEntries what to create and is not part
    // of the name. folder.dxf fits the mask, so it is left out only for being a directory.
    QTest::newRow("directories never listed") << QStringList{"dir folder.dxf", "plan.dxf"} << QStringList{"plan.dxf"};
    QTest::newRow("read-only files listed") << QStringList{"read-only locked.dxf"} << QStringList{"locked.dxf"};
    QTest::newRow("sorted ignoring letter case")
        << QStringList{"b.dxf", "A.dxf", "c.dxf", "a2.dxf"} << QStringList{"A.dxf", "a2.dxf", "b.dxf", "c.dxf"};
    QTest::newRow("backups and the temporary file do not match")
        << QStringList{"plan.dxf", "plan.old", "tremol.&&&"} << QStringList{"plan.dxf"};
    QTest::newRow("names as stored") << QStringList{"Výkres ŽLUTÝ.DXF"} << QStringList{"Výkres ŽLUTÝ.DXF"};
  }

  void listsMatchingFiles() {
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    QTemporaryDir directory;
    QVERIFY(makeEntries(directory.path(), entries));
    FileListBox list;
    list.setMask(QStringLiteral("*.dxf"));
    list.setDirectory(directory.path());
    QCOMPARE(entryTexts(list), listed);
    // Filling the list must not select anything, not even the first row.
    QVERIFY(list.selectedItems().isEmpty());
  }

  // The mask is matched against the names as shown, ignoring letter case.
  void matchesTheMask_data() {
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("*.dxf in any letter case")
        << "*.dxf" << QStringList{"A.DXF", "b.dxf", "C.Dxf", "d.dwg"} << QStringList{"A.DXF", "b.dxf", "C.Dxf"};
    QTest::newRow("mask in capitals") << "*.DXF" << QStringList{"a.dxf", "b.txt"} << QStringList{"a.dxf"};
    // Here the dot is a literal character, unlike in Windows file masks, where *.* also takes
    // names without one.
    QTest::newRow("*.* needs a dot") << "*.*" << QStringList{"plan", "plan.dxf"} << QStringList{"plan.dxf"};
    // Exactly one character is required: plan.dxf has none in that place and plan12.dxf has two.
    QTest::newRow("? stands for one character")
        << "plan?.dxf" << QStringList{"plan1.dxf", "plan12.dxf", "plan.dxf"} << QStringList{"plan1.dxf"};
    QTest::newRow("set of characters") << "[ab]*.dxf" << QStringList{"a.dxf", "B.dxf", "c.dxf"}
                                       << QStringList{"a.dxf", "B.dxf"};
    // Letter case is ignored beyond ASCII, so ý matches Ý, but accents still count: the plain y in
    // vykres does not match.
    QTest::newRow("Czech letters in either case")
        << QStringLiteral(u"výkres*.dxf")
        << QStringList{QStringLiteral(u"VÝKRES 1.DXF"), QStringLiteral(u"výkres 2.dxf"), "vykres 3.dxf"}
        << QStringList{QStringLiteral(u"VÝKRES 1.DXF"), QStringLiteral(u"výkres 2.dxf")};
    // Both names fit the mask .* and still the list stays empty, so hiding does not depend on the
    // mask.
    QTest::newRow("hidden files even when the mask names them")
        << ".*" << QStringList{".Plan.DXF", ".hidden"} << QStringList{};
  }

  void matchesTheMask() {
    QFETCH(QString, mask);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, listed);
    QTemporaryDir directory;
    QVERIFY(makeEntries(directory.path(), entries));
    FileListBox list;
    list.setMask(mask);
    list.setDirectory(directory.path());
    QCOMPARE(entryTexts(list), listed);
  }

  void listsNamesThatAreNotUtf8() {
    QTemporaryDir directory;
    // The files are created from raw bytes because a name holding 0xfd is not valid UTF-8 and a
    // QString path could not be relied on to produce it.
    const QByteArray folder = QFile::encodeName(directory.path());
    QVERIFY(makeStoredFile(folder + "/a-V\xfdkres.dxf", "0\r\nEOF\r\n"));
    // The literal is split because a hex escape takes as many hex digits as follow: in one piece,
    // the e of "ez" would be read as part of the escape.
    QVERIFY(makeStoredFile(folder + "/b-\xfc" "ez.DXF", "0\r\nEOF\r\n"));
    QVERIFY(makeStoredFile(folder + "/c-\xe8.txt", "0\r\nEOF\r\n"));
    // Runs however the function is left, including a failed check below, and before the destructor
    // of directory, which was declared earlier. The files are thus removed by their stored bytes
    // first.
    const auto removeFiles = qScopeGuard([&folder] { removeStoredFolder(folder); });
    FileListBox list;
    list.setMask(QStringLiteral("*.dxf"));
    list.setDirectory(directory.path());
    QCOMPARE(entryTexts(list), (QStringList{QStringLiteral(u"a-Výkres.dxf"), QStringLiteral(u"b-Řez.DXF")}));
    // The shown text cannot be turned back into the file name, since 0xfd became ý and 0xfc became
    // Ř under different code pages. The role keeps the bytes needed to open the file.
    QCOMPARE(list.item(0)->data(FileListBox::StoredNameRole).toByteArray(), QByteArray("a-V\xfdkres.dxf"));
    QCOMPARE(list.item(1)->data(FileListBox::StoredNameRole).toByteArray(), QByteArray("b-\xfc" "ez.DXF"));
    QVERIFY(list.selectStoredName("b-\xfc" "ez.DXF"));
    QCOMPARE(list.selectedItems(), QList<QListWidgetItem*>{list.item(1)});
    // A name that is not listed is reported by the return value, so callers can tell it from a
    // successful selection.
    QVERIFY(!list.selectStoredName("missing.dxf"));
  }

  void readOnlyWhenDirectoryChanges() {
    QTemporaryDir first;
    QTemporaryDir second;
    QVERIFY(makeEntries(first.path(), {"a.dxf"}));
    FileListBox list;
    list.setMask(QStringLiteral("*.dxf"));
    list.setDirectory(first.path());
    QVERIFY(makeEntries(first.path(), {"b.dxf"}));

    // Setting the directory already shown does not read it again, so b.dxf, created after the
    // first reading, stays unseen.
    list.setDirectory(first.path());
    QCOMPARE(entryTexts(list), QStringList{"a.dxf"});

    // Going to another folder and back is what forces a new reading, and b.dxf then appears.
    list.setDirectory(second.path());
    QCOMPARE(entryTexts(list), QStringList{});
    list.setDirectory(first.path());
    QCOMPARE(entryTexts(list), (QStringList{"a.dxf", "b.dxf"}));
  }

  // Each click is "ROW", "ctrl ROW" or "shift ROW".
  void extendedSelection_data() {
    QTest::addColumn<QStringList>("clicks");
    QTest::addColumn<QList<int>>("selected");
    QTest::newRow("a click selects one entry only") << QStringList{"0", "2"} << QList<int>{2};
    QTest::newRow("ctrl adds an entry") << QStringList{"0", "ctrl 2"} << QList<int>{0, 2};
    QTest::newRow("ctrl removes an entry") << QStringList{"0", "ctrl 2", "ctrl 0"} << QList<int>{2};
    QTest::newRow("shift selects a range") << QStringList{"1", "shift 3"} << QList<int>{1, 2, 3};
  }

  void extendedSelection() {
    QFETCH(QStringList, clicks);
    QFETCH(QList<int>, selected);
    QTemporaryDir directory;
    QVERIFY(makeEntries(directory.path(), {"a.dxf", "b.dxf", "c.dxf", "d.dxf"}));
    FileListBox list;
    list.setMask(QStringLiteral("*.dxf"));
    list.setDirectory(directory.path());
    list.resize(169, 163);
    list.show();
    // Clicks are aimed at positions on screen, so the window must be exposed and its rows laid out
    // first.
    QVERIFY(QTest::qWaitForWindowExposed(&list));
    for (const QString& click : clicks) {
      // "2" gives one part and "ctrl 2" gives two, so the number of parts tells whether a modifier
      // is present and the last part is the row in both cases.
      const QStringList parts = click.split(u' ');
      const Qt::KeyboardModifiers modifiers = parts.size() == 1 ? Qt::NoModifier
                                              : parts[0] == QStringLiteral("ctrl") ? Qt::ControlModifier
                                                                                   : Qt::ShiftModifier;
      // visualItemRect answers in viewport coordinates, which is why the click goes to the
      // viewport and not to the list itself.
      const QRect entry = list.visualItemRect(list.item(parts.last().toInt()));
      QTest::mouseClick(list.viewport(), Qt::LeftButton, modifiers, entry.center());
    }
    // Rows are gathered by index, from the top down, because selectedItems promises no order;
    // clicks on 0 and ctrl 2 must give exactly 0, 2.
    QList<int> rows;
    for (int row = 0; row < list.count(); ++row) {
      if (list.item(row)->isSelected()) {
        rows.append(row);
      }
    }
    QCOMPARE(rows, selected);
  }
};

KALVORO_TEST_MAIN(TstFileListBox)
#include "tst_filelistbox.moc"
