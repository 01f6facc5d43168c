/*
 * Checks which files in a folder count as Qt runtime files, by building real folders on disk and
 * comparing the list that comes back. Each data row holds the entries to create and the list
 * expected; the test function fills a fresh temporary folder from the first and passes that
 * folder's path to qtRuntimeFiles. Results are paths relative to the folder, written with forward
 * slashes, and their order is compared as well as their content.
 */
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "qt_runtime_files.h"

class TstQtRuntimeFiles : public QObject {
  Q_OBJECT

 private slots:
  void listsWhatWindeployqtPlaces_data();
  void listsWhatWindeployqtPlaces();
};

void TstQtRuntimeFiles::listsWhatWindeployqtPlaces_data() {
  QTest::addColumn<QStringList>("present");
  QTest::addColumn<QStringList>("expected");

  const QStringList programFiles{"Kalvoro.exe", "Kalvoro.csy", "Install.exe"};
  QTest::newRow("a program linked against the system's Qt")
      << programFiles + QStringList{"notes.txt", "drawings/plan.dxf"} << QStringList{};
  // The expected list is in character-code order, with capitals before small letters: the Qt6
  // names come ahead of generic/qtuiotouchplugin.dll, although the files are created in another
  // order.
  QTest::newRow("a folder filled by windeployqt")
      << programFiles + QStringList{"Qt6Core.dll", "Qt6Gui.dll", "Qt6Widgets.dll", "libgcc_s_seh-1.dll",
                                    "libstdc++-6.dll", "libwinpthread-1.dll", "D3Dcompiler_47.dll",
                                    "opengl32sw.dll", "platforms/qwindows.dll", "styles/qwindowsvistastyle.dll",
                                    "imageformats/qjpeg.dll", "iconengines/qsvgicon.dll",
                                    "generic/qtuiotouchplugin.dll", "networkinformation/qnetworklistmanager.dll",
                                    "tls/qschannelbackend.dll", "translations/qt_cs.qm"}
      << QStringList{"D3Dcompiler_47.dll",
                     "Qt6Core.dll",
                     "Qt6Gui.dll",
                     "Qt6Widgets.dll",
                     "generic/qtuiotouchplugin.dll",
                     "iconengines/qsvgicon.dll",
                     "imageformats/qjpeg.dll",
                     "libgcc_s_seh-1.dll",
                     "libstdc++-6.dll",
                     "libwinpthread-1.dll",
                     "networkinformation/qnetworklistmanager.dll",
                     "opengl32sw.dll",
                     "platforms/qwindows.dll",
                     "styles/qwindowsvistastyle.dll",
                     "tls/qschannelbackend.dll",
                     "translations/qt_cs.qm"};
  // The top folder decides, at any depth shown here: platforms/readme/notes.txt is expected
  // although it is no library and lies one level further down.
  QTest::newRow("only what the platform plugin needs")
      << programFiles + QStringList{"Qt6Core.dll", "platforms/qwindows.dll", "platforms/readme/notes.txt"}
      << QStringList{"Qt6Core.dll", "platforms/qwindows.dll", "platforms/readme/notes.txt"};
  // A library name counts by its place too: Qt6Core.dll is listed at the top level in the rows
  // above, but not under backup.
  QTest::newRow("qt.conf, but no other configuration or folder")
      << programFiles + QStringList{"qt.conf", "Kalvoro.ini", "plugins/other.dll", "backup/Qt6Core.dll"}
      << QStringList{"qt.conf"};
  QTest::newRow("a folder named like a library is no library")
      << programFiles + QStringList{"dir Qt6Core.dll", "platforms/qwindows.dll"}
      << QStringList{"platforms/qwindows.dll"};
}

void TstQtRuntimeFiles::listsWhatWindeployqtPlaces() {
  QFETCH(QStringList, present);
  QFETCH(QStringList, expected);

  QTemporaryDir folder;
  QVERIFY(folder.isValid());
  const QDir base(folder.path());
  for (const QString& entry : present) {
    // The marker is four characters long, so mid(4) turns "dir Qt6Core.dll" into a folder called
    // Qt6Core.dll.
    if (entry.startsWith(QStringLiteral("dir "))) {
      QVERIFY(base.mkpath(entry.mid(4)));
      continue;
    }
    // Opening a file for writing does not create its parent folders, so they are made first. A
    // name without a slash gives the path ".", which already exists.
    QVERIFY(base.mkpath(QFileInfo(entry).path()));
    QFile file(base.filePath(entry));
    QVERIFY2(file.open(QIODevice::WriteOnly), qPrintable(entry));
    file.write(entry.toUtf8());
  }
  QCOMPARE(kalvoro::installer::qtRuntimeFiles(folder.path()), expected);
}

QTEST_APPLESS_MAIN(TstQtRuntimeFiles)
#include "tst_qtruntimefiles.moc"
