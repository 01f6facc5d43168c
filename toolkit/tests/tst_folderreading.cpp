/*
 * Holds two implementations of FolderReader, one built on Qt and one on POSIX calls, to the same
 * expectations so that either can replace the other. Every _data slot puts the reader in the first
 * column and adds its rows through forEachReader, once per implementation. Paths and names cross
 * the interface as bytes, so the tests encode what they pass in and decode what comes back before
 * comparing.
 */
#include <sys/stat.h>

#include <QtTest>

#include "folder_reading.h"
#include "kalvoro/toolkit/directory_error.h"
#include "kalvoro/toolkit/test_files.h"

using kalvoro::toolkit::DirectoryError;
using kalvoro::toolkit::FolderEntry;
using kalvoro::toolkit::FolderReader;
using kalvoro::toolkit::FolderStep;

// QTest columns and QFETCH need a registered type. The macro has to stand outside any namespace
// and before the first use of the pointer as a column.
Q_DECLARE_METATYPE(const FolderReader*)

namespace {

// Qt's reading, which Windows uses, and the one this system uses, each given every row.
void addReaderColumn() { QTest::addColumn<const FolderReader*>("reader"); }

template <typename AddRow>
void forEachReader(AddRow addRow) {
  // The rows keep these addresses and use them after the _data slot has returned, so both
  // functions must return references to objects that live on.
  addRow("Qt", &kalvoro::toolkit::qtFolderReader());
  addRow("POSIX", &kalvoro::toolkit::posixFolderReader());
}

// The entries as "NAME" for files and "NAME/" for folders, sorted by character codes.
QStringList describe(const QList<FolderEntry>& entries) {
  QStringList described;
  for (const FolderEntry& entry : entries) {
    described.append(QString::fromUtf8(entry.name) + (entry.isFolder ? QStringLiteral("/") : QString()));
  }
  // Sorting makes the tests independent of the order in which a reader delivers entries. Expected
  // lists must therefore be written in character code order: "plan.dxf" before "plans/", since the
  // dot is 46 and s is 115, and Výkresy before čára before Řez.
  described.sort();
  return described;
}

}  // namespace

class TstFolderReading : public QObject {
  Q_OBJECT

 private slots:
  // Each entry as makeEntries takes it, or "link NAME TARGET" for a symbolic link, or "fifo NAME".
  void readsWhatTheListsShow_data() {
    addReaderColumn();
    QTest::addColumn<QStringList>("entries");
    QTest::addColumn<QStringList>("read");
    forEachReader([](const char* reader, const FolderReader* folders) {
      // The reader's name leads each row name, which keeps the two runs of a case apart in the
      // test output.
      QTest::addRow("%s: files and folders", reader)
          << folders << QStringList{"plan.dxf", "dir plans", "notes.txt"} << QStringList{"notes.txt", "plan.dxf", "plans/"};
      QTest::addRow("%s: hidden files and folders left out", reader)
          << folders << QStringList{".hidden.dxf", "dir .git", "shown.dxf"} << QStringList{"shown.dxf"};
      QTest::addRow("%s: Czech names", reader)
          << folders << QStringList{QStringLiteral(u"Řez ŽLUTÝ.DXF"), QStringLiteral(u"dir Výkresy"), QStringLiteral(u"čára.dxf")}
          << QStringList{QStringLiteral(u"Výkresy/"), QStringLiteral(u"čára.dxf"), QStringLiteral(u"Řez ŽLUTÝ.DXF")};
      // to-plans counts as a folder and to-plan.dxf as a file, after their targets. The link whose
      // target is missing leads to neither and is left out.
      QTest::addRow("%s: links taken for what they lead to", reader)
          << folders << QStringList{"dir plans", "plan.dxf", "link to-plans plans", "link to-plan.dxf plan.dxf",
                                    "link nowhere.dxf missing.dxf"}
          << QStringList{"plan.dxf", "plans/", "to-plan.dxf", "to-plans/"};
      QTest::addRow("%s: neither file nor folder left out", reader)
          << folders << QStringList{"fifo pipe.dxf", "plan.dxf"} << QStringList{"plan.dxf"};
      QTest::addRow("%s: empty folder", reader) << folders << QStringList{} << QStringList{};
    });
  }

  void readsWhatTheListsShow() {
    QFETCH(const FolderReader*, reader);
    QFETCH(QStringList, entries);
    QFETCH(QStringList, read);
    QTemporaryDir folder;
    QStringList made;
    for (const QString& entry : entries) {
      // Only "link" and "fifo" are handled here. Any other entry, such as "dir plans" or a name
      // with a space in it, goes to makeEntries undivided.
      const QStringList words = entry.split(u' ');
      if (words[0] == QStringLiteral("link")) {
        // The target is a relative name, resolved from the folder holding the link. It may be
        // missing at this point, because the ordinary entries are created only after the loop.
        QVERIFY(QFile::link(words[2], folder.filePath(words[1])));
      } else if (words[0] == QStringLiteral("fifo")) {
        QCOMPARE(::mkfifo(QFile::encodeName(folder.filePath(words[1])).constData(), 0644), 0);
      } else {
        made.append(entry);
      }
    }
    QVERIFY(makeEntries(folder.path(), made));
    QCOMPARE(describe(reader->readFolder(QFile::encodeName(folder.path()))), read);
  }

  void refusesWhatIsNoFolder_data() {
    addReaderColumn();
    QTest::addColumn<QString>("name");
    forEachReader([](const char* reader, const FolderReader* folders) {
      QTest::addRow("%s: missing", reader) << folders << "missing";
      // An existing file must be refused with the same error as a missing path, not read as an
      // empty folder.
      QTest::addRow("%s: a file", reader) << folders << "plan.dxf";
    });
  }

  void refusesWhatIsNoFolder() {
    QFETCH(const FolderReader*, reader);
    QFETCH(QString, name);
    QTemporaryDir folder;
    QVERIFY(makeEntries(folder.path(), {"plan.dxf"}));
    const QString path = folder.filePath(name);
    try {
      reader->readFolder(QFile::encodeName(path));
      // Reached only when readFolder returns normally, so a reader that quietly gives an empty
      // list fails the test.
      QFAIL("no error");
    } catch (const DirectoryError& error) {
      QCOMPARE(QString::fromStdString(error.what()), path + QStringLiteral(": no such directory"));
    }
  }

  void stepsDownToAFolder_data() {
    addReaderColumn();
    QTest::addColumn<QString>("path");
    QTest::addColumn<QStringList>("steps");  // each step as "PATH NAME"
    forEachReader([](const char* reader, const FolderReader* folders) {
      // The root is a step of its own and carries "/" as its name, since no last path component
      // exists to name it.
      QTest::addRow("%s: root", reader) << folders << "/" << QStringList{"/ /"};
      QTest::addRow("%s: Czech names", reader) << folders << QStringLiteral(u"/data/Výkresy/Řez")
                                              << QStringList{"/ /", "/data data", QStringLiteral(u"/data/Výkresy Výkresy"),
                                                             QStringLiteral(u"/data/Výkresy/Řez Řez")};
      // The separator at the end is dropped and does not produce a further step with an empty
      // name.
      QTest::addRow("%s: trailing separator", reader)
          << folders << "/data/plans/" << QStringList{"/ /", "/data data", "/data/plans plans"};
    });
  }

  void stepsDownToAFolder() {
    QFETCH(const FolderReader*, reader);
    QFETCH(QString, path);
    QFETCH(QStringList, steps);
    QStringList described;
    // Steps come outermost first, each with its full path, and are compared in that order without
    // sorting. The test creates none of these folders, so the answer must follow from the path
    // alone.
    for (const FolderStep& step : reader->foldersDownTo(path.toUtf8())) {
      described.append(QString::fromUtf8(step.path) + u' ' + QString::fromUtf8(step.name));
    }
    QCOMPARE(described, steps);
  }

  void childPath_data() {
    addReaderColumn();
    QTest::addColumn<QString>("folder");
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("expected");
    forEachReader([](const char* reader, const FolderReader* folders) {
      // The root already ends in a separator, so simple joining with "/" would give "//plans".
      QTest::addRow("%s: in the root", reader) << folders << "/" << "plans" << "/plans";
      QTest::addRow("%s: in a folder", reader) << folders << "/data" << QStringLiteral(u"Výkresy") << QStringLiteral(u"/data/Výkresy");
      QTest::addRow("%s: folder with separator", reader) << folders << "/data/" << "plans" << "/data/plans";
    });
  }

  void childPath() {
    QFETCH(const FolderReader*, reader);
    QFETCH(QString, folder);
    QFETCH(QString, name);
    QFETCH(QString, expected);
    QCOMPARE(QString::fromUtf8(reader->childPath(folder.toUtf8(), name.toUtf8())), expected);
  }
};

QTEST_APPLESS_MAIN(TstFolderReading)
#include "tst_folderreading.moc"
