/*
 * Runs the installation helpers on real files in a temporary folder, with POSIX calls to set and
 * read permission bits. Before each test and each table row, init creates a source folder holding
 * the program and the companion file, and an empty target folder. The tests then compare the
 * returned failure lines, the contents and the modes. New files contain "new" and earlier ones
 * "old", so a refused installation can be shown to have left the target as it was.
 */
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <system_error>

#include "czech_reason.h"
#include "install_files.h"

using namespace kalvoro::installer;

// QTest runs the private slots as tests, apart from init and the slots ending in "_data", which
// supply the rows for the test of the same name.
class TstInstallFiles : public QObject {
  Q_OBJECT

 private slots:
  void init();
  void folderWithSeparator_data();
  void folderWithSeparator();
  void clearReadOnly_data();
  void clearReadOnly();
  void clearReadOnlyLeavesAMissingFileMissing();
  void isSameFolder_data();
  void isSameFolder();
  void copiesBothFilesWithTheirPermissions();
  void replacesAReadOnlyEarlierInstallation();
  void czechReason_data();
  void czechReason();
  void reportsAMissingSourceFileAndCopiesNothing();
  void refusesATargetNameTakenByAFolderBeforeTouchingAnything();
  void reportsAMissingTargetFolder();
  void copiesTheQtRuntimeBesideTheProgram();
  void copiesOnlyTheTwoFilesBesideAProgramWithoutItsOwnQt();
  void refusesAPluginFolderNameTakenByAFileBeforeTouchingAnything();

 private:
  // Lives as long as the test object and is deleted with everything in it, so files pile up across
  // tests and init has to choose new names.
  QTemporaryDir m_root;
  // Ends in "/", so file names can be appended directly.
  QString m_source;
  // Has no final "/", so tests add one before a file name.
  QString m_target;
};

namespace {

// The two modes differ, so a copy that took one fixed mode instead of the source file's would be
// noticed.
constexpr mode_t kProgramMode = 0755;
constexpr mode_t kCompanionMode = 0644;

// Sets the mode last and explicitly: the mode at creation depends on the process's umask, and a
// file made read-only earlier could not be opened for writing.
void writeFile(const QString& path, const QByteArray& content, mode_t mode) {
  QFile file(path);
  QVERIFY2(file.open(QIODevice::WriteOnly | QIODevice::Truncate), qPrintable(file.errorString()));
  file.write(content);
  file.close();
  QCOMPARE(::chmod(QFile::encodeName(path).constData(), mode), 0);
}

QByteArray readFile(const QString& path) {
  QFile file(path);
  // The marker keeps a file that is absent or cannot be opened apart from an empty one.
  return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<missing>");
}

mode_t modeOf(const QString& path) {
  struct stat status {};
  if (::stat(QFile::encodeName(path).constData(), &status) != 0) {
    return 0;
  }
  // Drops the file type bits and keeps the permissions with the set-user, set-group and sticky
  // bits.
  return status.st_mode & 07777;
}

// Lets the installation tests expect a reason without repeating its wording, which
// czechReason_data checks on its own.
QString reason(std::errc code) { return kalvoro::installer::czechReason(std::make_error_code(code)); }

}  // namespace

void TstInstallFiles::init() {
  QVERIFY(m_root.isValid());
  // Every test and every row of a table works in folders of its own.
  const QString name = QStringLiteral("%1 %2").arg(QTest::currentTestFunction(), QTest::currentDataTag());
  m_source = m_root.path() + QStringLiteral("/source folder ") + name + u'/';
  m_target = m_root.path() + QStringLiteral("/target ") + name;
  QVERIFY(QDir().mkpath(m_source));
  QVERIFY(QDir().mkpath(m_target));
  writeFile(m_source + kProgramFileName, "new program", kProgramMode);
  writeFile(m_source + kCompanionFileName, "new notes", kCompanionMode);
}

void TstInstallFiles::folderWithSeparator_data() {
  QTest::addColumn<QString>("folder");
  QTest::addColumn<QString>("expected");

  // A root must not turn into "//".
  QTest::newRow("root") << "/"
                        << "/";
  QTest::newRow("drive root") << "C:/"
                              << "C:/";
  QTest::newRow("folder") << "/cad"
                          << "/cad/";
  QTest::newRow("folder ending in the separator") << "/cad/"
                                                  << "/cad/";
  QTest::newRow("spaces and long names") << "/home/jana/Výkresy pro Brno 2024"
                                         << "/home/jana/Výkresy pro Brno 2024/";
}

void TstInstallFiles::folderWithSeparator() {
  QFETCH(QString, folder);
  QFETCH(QString, expected);
  // Qualified because the test slot of the same name hides the function inside this class;
  // isSameFolder and czechReason are called this way for the same reason.
  QCOMPARE(kalvoro::installer::folderWithSeparator(folder), expected);
}

void TstInstallFiles::clearReadOnly_data() {
  QTest::addColumn<int>("mode");
  QTest::addColumn<int>("expected");

  // Only the owner's write bit 0200 is added: 0444 becomes 0644, with group and others still
  // unable to write.
  QTest::newRow("read-only for all") << 0444 << 0644;
  QTest::newRow("read-only program") << 0555 << 0755;
  QTest::newRow("owner only") << 0400 << 0600;
  QTest::newRow("already writable") << 0640 << 0640;
  // 02551 with 0200 added is 02751; the set-group bit 02000 must survive, which it would not if
  // the mode were replaced by a fixed one.
  QTest::newRow("special bits kept") << 02551 << 02751;
}

void TstInstallFiles::clearReadOnly() {
  QFETCH(int, mode);
  QFETCH(int, expected);

  const QString path = m_target + QStringLiteral("/file");
  writeFile(path, "content", mode_t(mode));
  ClearReadOnly(path);
  QCOMPARE(int(modeOf(path)), expected);
  QCOMPARE(readFile(path), QByteArray("content"));
}

// Clearing the flag must neither create the file nor fail when there is none.
void TstInstallFiles::clearReadOnlyLeavesAMissingFileMissing() {
  const QString path = m_target + QStringLiteral("/missing");
  ClearReadOnly(path);
  QVERIFY(!QFile::exists(path));
}

void TstInstallFiles::isSameFolder_data() {
  QTest::addColumn<QString>("first");
  QTest::addColumn<QString>("second");
  QTest::addColumn<bool>("expected");

  // The paths are relative to a fresh folder that holds "a", "b" and a link "link" to "a".
  QTest::newRow("same spelling") << "a"
                                 << "a" << true;
  QTest::newRow("with a trailing separator") << "a/"
                                             << "a" << true;
  // Resolving this path needs "b" to exist, not just "a".
  QTest::newRow("through a parent step") << "b/../a"
                                         << "a/" << true;
  QTest::newRow("through a link") << "link/"
                                  << "a" << true;
  QTest::newRow("different folders") << "a"
                                     << "b" << false;
  // Equal spelling is not enough: a folder that does not exist has no identity to compare, so the
  // answer is false.
  QTest::newRow("missing folder") << "c"
                                  << "c" << false;
}

void TstInstallFiles::isSameFolder() {
  QFETCH(QString, first);
  QFETCH(QString, second);
  QFETCH(bool, expected);

  const QString base = m_target + u'/';
  QVERIFY(QDir().mkpath(base + "a"));
  QVERIFY(QDir().mkpath(base + "b"));
  // The first argument is the existing folder, the second the link to be created.
  QVERIFY(QFile::link(base + "a", base + "link"));
  QCOMPARE(kalvoro::installer::isSameFolder(base + first, base + second), expected);
}

void TstInstallFiles::copiesBothFilesWithTheirPermissions() {
  // The target is passed without a final "/" here and with one in the next test; installFiles
  // accepts both.
  QCOMPARE(installFiles(m_source, m_target), QStringList());
  QCOMPARE(readFile(m_target + u'/' + kProgramFileName), QByteArray("new program"));
  QCOMPARE(readFile(m_target + u'/' + kCompanionFileName), QByteArray("new notes"));
  QCOMPARE(modeOf(m_target + u'/' + kProgramFileName), kProgramMode);
  QCOMPARE(modeOf(m_target + u'/' + kCompanionFileName), kCompanionMode);
}

void TstInstallFiles::replacesAReadOnlyEarlierInstallation() {
  const QString target = m_target + u'/';
  writeFile(target + kProgramFileName, "old program", 0555);
  // The companion file is copied without permission to overwrite, so its new content below can
  // only appear if the read-only copy was deleted first.
  writeFile(target + kCompanionFileName, "old notes", 0444);
  QCOMPARE(installFiles(m_source, target), QStringList());
  QCOMPARE(readFile(target + kProgramFileName), QByteArray("new program"));
  QCOMPARE(readFile(target + kCompanionFileName), QByteArray("new notes"));
  // The modes come from the source files, not from the read-only copies that were replaced.
  QCOMPARE(modeOf(target + kProgramFileName), kProgramMode);
  QCOMPARE(modeOf(target + kCompanionFileName), kCompanionMode);
}

void TstInstallFiles::czechReason_data() {
  QTest::addColumn<int>("number");
  QTest::addColumn<QString>("expected");

  QTest::newRow("missing") << int(std::errc::no_such_file_or_directory) << "soubor nebo adresář neexistuje";
  QTest::newRow("denied") << int(std::errc::permission_denied) << "přístup odepřen";
  QTest::newRow("not permitted") << int(std::errc::operation_not_permitted) << "přístup odepřen";
  QTest::newRow("read-only disk") << int(std::errc::read_only_file_system) << "disk je chráněn proti zápisu";
  QTest::newRow("full disk") << int(std::errc::no_space_on_device) << "na disku není místo";
  // The error a system reports when a program file is written to while it runs.
  QTest::newRow("program running") << int(std::errc::text_file_busy) << "soubor je používán";
  // This code has no phrase of its own and so reaches the fallback with the number.
  QTest::newRow("without a Czech wording") << int(std::errc::invalid_argument)
                                           << QStringLiteral("chyba systému %1").arg(int(std::errc::invalid_argument));
}

void TstInstallFiles::czechReason() {
  QFETCH(int, number);
  QFETCH(QString, expected);
  // The errc values are numbers of the generic category, so the code is built with that one.
  QCOMPARE(kalvoro::installer::czechReason(std::error_code(number, std::generic_category())), expected);
}

void TstInstallFiles::reportsAMissingSourceFileAndCopiesNothing() {
  const QString target = m_target + u'/';
  writeFile(target + kProgramFileName, "old program", kProgramMode);
  writeFile(target + kCompanionFileName, "old notes", kCompanionMode);
  QVERIFY(QFile::remove(m_source + kProgramFileName));
  // One line only: the companion file passes its own checks and is not reported, yet it is not
  // copied either, because a single obstacle stops the whole installation.
  const QStringList expected{
      QStringLiteral("%1: nelze zkopírovat (%2)").arg(kProgramFileName, reason(std::errc::no_such_file_or_directory)),
  };
  QCOMPARE(installFiles(m_source, m_target), expected);
  // The earlier installation stays whole rather than half replaced.
  QCOMPARE(readFile(target + kProgramFileName), QByteArray("old program"));
  QCOMPARE(readFile(target + kCompanionFileName), QByteArray("old notes"));
}

void TstInstallFiles::refusesATargetNameTakenByAFolderBeforeTouchingAnything() {
  // A folder in a file's place is no file to delete, and no copy may go over or into it.
  const QString target = m_target + u'/';
  // Nothing stands in the way of this file, so it would be replaced if any deleting or copying
  // began before all checks were done.
  writeFile(target + kCompanionFileName, "old notes", kCompanionMode);
  const QString blocked = target + kProgramFileName;
  QVERIFY(QDir().mkpath(blocked));
  // Shows that the folder in the program's place is neither emptied nor removed.
  writeFile(blocked + QStringLiteral("/inside"), "kept", kCompanionMode);

  const QStringList expected{
      QStringLiteral("%1: nelze zkopírovat (v cílovém adresáři je adresář tohoto jména)").arg(kProgramFileName),
  };
  QCOMPARE(installFiles(m_source, m_target), expected);
  QCOMPARE(readFile(target + kCompanionFileName), QByteArray("old notes"));
  QCOMPARE(readFile(blocked + QStringLiteral("/inside")), QByteArray("kept"));
}

void TstInstallFiles::reportsAMissingTargetFolder() {
  // init has just created the target, so it has to be removed again.
  QVERIFY(QDir(m_target).removeRecursively());
  const QString missing = reason(std::errc::no_such_file_or_directory);
  // The folder is checked once, but its reason is reported for each file, in the order of
  // installation. The folder is not created either, as the checks end the run before any copying.
  const QStringList expected{
      QStringLiteral("%1: nelze zkopírovat (%2)").arg(kProgramFileName, missing),
      QStringLiteral("%1: nelze zkopírovat (%2)").arg(kCompanionFileName, missing),
  };
  QCOMPARE(installFiles(m_source, m_target), expected);
}

void TstInstallFiles::copiesTheQtRuntimeBesideTheProgram() {
  // As windeployqt leaves a Windows build's folder, with an earlier read-only plugin in the target.
  const QStringList runtime{"Qt6Core.dll", "libstdc++-6.dll", "platforms/qwindows.dll", "styles/qmodernwindowsstyle.dll"};
  QVERIFY(QDir().mkpath(m_source + QStringLiteral("platforms")));
  QVERIFY(QDir().mkpath(m_source + QStringLiteral("styles")));
  for (const QString& name : runtime) {
    // Each file contains its own name, so copies that got mixed up would be noticed.
    writeFile(m_source + name, "new " + name.toUtf8(), kCompanionMode);
  }
  const QString target = m_target + u'/';
  // Only "platforms" exists in the target beforehand; "styles" is left for the installation to
  // create.
  QVERIFY(QDir().mkpath(target + QStringLiteral("platforms")));
  writeFile(target + QStringLiteral("platforms/qwindows.dll"), "old plugin", 0444);

  QCOMPARE(installFiles(m_source, m_target), QStringList());
  QCOMPARE(readFile(target + kProgramFileName), QByteArray("new program"));
  QCOMPARE(readFile(target + kCompanionFileName), QByteArray("new notes"));
  for (const QString& name : runtime) {
    QCOMPARE(readFile(target + name), "new " + name.toUtf8());
    // For the plugin this also shows that the earlier 0444 is gone.
    QCOMPARE(modeOf(target + name), kCompanionMode);
  }
}

void TstInstallFiles::copiesOnlyTheTwoFilesBesideAProgramWithoutItsOwnQt() {
  // Neither a library nor qt.conf, so it has to stay behind; "drawings" below is likewise not one
  // of the known subfolders.
  writeFile(m_source + QStringLiteral("notes.txt"), "not installed", kCompanionMode);
  QVERIFY(QDir().mkpath(m_source + QStringLiteral("drawings")));
  writeFile(m_source + QStringLiteral("drawings/plan.dxf"), "not installed", kCompanionMode);

  QCOMPARE(installFiles(m_source, m_target), QStringList());
  // Lists hidden entries and folders too, so that anything installed by mistake shows up.
  QStringList installed = QDir(m_target).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
  installed.sort();
  QStringList expected{kProgramFileName, kCompanionFileName};
  // Both lists are sorted the same way, as only the set of names matters.
  expected.sort();
  QCOMPARE(installed, expected);
}

void TstInstallFiles::refusesAPluginFolderNameTakenByAFileBeforeTouchingAnything() {
  QVERIFY(QDir().mkpath(m_source + QStringLiteral("platforms")));
  writeFile(m_source + QStringLiteral("platforms/qwindows.dll"), "plugin", kCompanionMode);
  const QString target = m_target + u'/';
  writeFile(target + kProgramFileName, "old program", kProgramMode);
  // A file takes the name of the folder that the plugin needs, so the plugin has nowhere to go.
  writeFile(target + QStringLiteral("platforms"), "a file in the folder's place", kCompanionMode);

  // Only the plugin is reported; the program and the companion file have no obstacle of their own,
  // but the old program must still be there afterwards.
  const QStringList expected{
      QStringLiteral("platforms/qwindows.dll: nelze zkopírovat (v cílovém adresáři je místo adresáře platforms něco jiného)"),
  };
  QCOMPARE(installFiles(m_source, m_target), expected);
  QCOMPARE(readFile(target + kProgramFileName), QByteArray("old program"));
  QCOMPARE(readFile(target + QStringLiteral("platforms")), QByteArray("a file in the folder's place"));
}

QTEST_APPLESS_MAIN(TstInstallFiles)
#include "tst_installfiles.moc"
