/*
 * Checks the drive list in two layers: free functions that classify a file system, word its entry
 * and make sure the root is present, then the combo box that steers a linked DirectoryListBox. The
 * function tests are table driven: a slot ending in _data fills rows, and the slot it is named
 * after runs once per row. The widget test at the end is a single sequence on shared widgets, so
 * each step depends on the folders left behind by the steps before it.
 */
#include <QtTest>

#include "kalvoro/toolkit/application.h"
#include "kalvoro/toolkit/directory_list_box.h"
#include "kalvoro/toolkit/drive.h"
#include "kalvoro/toolkit/drive_combo_box.h"
#include "kalvoro/toolkit/test_files.h"
#include "kalvoro/toolkit/test_main.h"

using kalvoro::toolkit::Application;
using kalvoro::toolkit::DirectoryListBox;
using kalvoro::toolkit::Drive;
using kalvoro::toolkit::DriveComboBox;
using kalvoro::toolkit::DriveKind;
using kalvoro::toolkit::MessageBoxRequest;

// Not a kind: the file system is not offered at all.
constexpr int kNotListed = -1;

class TstDriveComboBox : public QObject {
  Q_OBJECT

 private slots:
  // The kind travels as int so that kNotListed fits in the same column as real DriveKind values.
  // Type and root decide together: tmpfs is dropped at /dev/shm but is a RAM disk at /tmp, and
  // ext4 is Fixed at / but Removable below /run/media.
  void driveKind_data() {
    QTest::addColumn<QByteArray>("type");
    QTest::addColumn<QString>("root");
    QTest::addColumn<int>("kind");
    QTest::newRow("proc") << QByteArray("proc") << "/proc" << kNotListed;
    QTest::newRow("sysfs") << QByteArray("sysfs") << "/sys" << kNotListed;
    QTest::newRow("cgroup") << QByteArray("cgroup2") << "/sys/fs/cgroup" << kNotListed;
    QTest::newRow("devpts") << QByteArray("devpts") << "/dev/pts" << kNotListed;
    QTest::newRow("shared memory") << QByteArray("tmpfs") << "/dev/shm" << kNotListed;
    QTest::newRow("runtime directory") << QByteArray("tmpfs") << "/run/user/1000" << kNotListed;
    QTest::newRow("RAM disk") << QByteArray("tmpfs") << "/tmp" << int(DriveKind::RamDisk);
    QTest::newRow("system disk") << QByteArray("ext4") << "/" << int(DriveKind::Fixed);
    // /device starts with the letters of /dev, so a bare prefix comparison that ignores the path
    // separator would drop this disk.
    QTest::newRow("directory named like a system tree") << QByteArray("ext4") << "/device" << int(DriveKind::Fixed);
    QTest::newRow("USB stick") << QByteArray("vfat") << "/media/jan/USB" << int(DriveKind::Removable);
    QTest::newRow("USB disk") << QByteArray("ext4") << "/run/media/jan/disk" << int(DriveKind::Removable);
    QTest::newRow("CD") << QByteArray("iso9660") << "/media/cdrom" << int(DriveKind::CdRom);
    QTest::newRow("network share") << QByteArray("nfs4") << "/mnt/plans" << int(DriveKind::Network);
  }

  void driveKind() {
    QFETCH(QByteArray, type);
    QFETCH(QString, root);
    QFETCH(int, kind);
    // An empty optional means the file system is not offered; folding it to -1 lets one comparison
    // cover both outcomes.
    const std::optional<DriveKind> result = kalvoro::toolkit::driveKind(type, root);
    QCOMPARE(result ? int(*result) : kNotListed, kind);
  }

  void driveText_data() {
    QTest::addColumn<int>("kind");
    QTest::addColumn<QString>("root");
    QTest::addColumn<QString>("label");
    QTest::addColumn<QString>("source");
    QTest::addColumn<QString>("text");
    QTest::newRow("fixed, label in lower case") << int(DriveKind::Fixed) << "/Data" << "PLANS" << "/dev/sda2" << "/Data [plans]";
    QTest::newRow("fixed, no label") << int(DriveKind::Fixed) << "/" << "" << "/dev/sda1" << "/ []";
    QTest::newRow("CD") << int(DriveKind::CdRom) << "/media/cdrom" << "Kalvoro_1" << "/dev/sr0" << "/media/cdrom [kalvoro_1]";
    QTest::newRow("RAM disk") << int(DriveKind::RamDisk) << "/tmp" << "" << "tmpfs" << "/tmp []";
    // The label USB is passed in but must not show up: a removable drive is worded by its root
    // alone, which keeps its capitals.
    QTest::newRow("removable, root only") << int(DriveKind::Removable) << "/media/Jan/USB" << "USB" << "/dev/sdb1" << "/media/Jan/USB";
    QTest::newRow("network, its source") << int(DriveKind::Network) << "/mnt/plans" << "" << "//Server/Plans" << "/mnt/plans //server/plans";
    // With an empty source, a network drive falls back to the bracketed label, in lower case like
    // the others.
    QTest::newRow("network without source") << int(DriveKind::Network) << "/mnt/x" << "Share" << "" << "/mnt/x [share]";
  }

  void driveText() {
    QFETCH(int, kind);
    QFETCH(QString, root);
    QFETCH(QString, label);
    QFETCH(QString, source);
    QFETCH(QString, text);
    QCOMPARE(kalvoro::toolkit::driveText(DriveKind(kind), root, label, source), text);
  }

  void rootIsAlwaysListed_data() {
    QTest::addColumn<QStringList>("roots");
    QTest::addColumn<QStringList>("listed");
    QTest::newRow("no volumes reported") << QStringList{} << QStringList{"/"};
    // A root that has to be added goes in front of the reported drives, whose own order stays as
    // it was.
    QTest::newRow("only other volumes") << QStringList{"/media/usb", "/tmp"} << QStringList{"/", "/media/usb", "/tmp"};
    QTest::newRow("root reported") << QStringList{"/", "/tmp"} << QStringList{"/", "/tmp"};
  }

  void rootIsAlwaysListed() {
    QFETCH(QStringList, roots);
    QFETCH(QStringList, listed);
    QList<Drive> drives;
    for (const QString& root : roots) {
      // The text is set to the root path, which makes a reported "/" (text "/") distinguishable
      // from one that withRootListed adds itself.
      drives.append({DriveKind::Removable, root, root});
    }
    QStringList result;
    QString rootText;
    for (const Drive& drive : kalvoro::toolkit::withRootListed(drives, QStringLiteral("System"))) {
      result.append(drive.rootPath);
      if (drive.rootPath == QStringLiteral("/")) {
        rootText = drive.text;
      }
    }
    QCOMPARE(result, listed);
    // Only an added root is worded from the label: "System" becomes "/ [system]". For the roots
    // "/" and "/tmp" the reported entry must keep its text "/".
    QCOMPARE(rootText, roots.contains(QStringLiteral("/")) ? QStringLiteral("/") : QStringLiteral("/ [system]"));
  }

  void mountedDrivesHoldTheWorkingDirectory() {
    const QList<Drive> drives = kalvoro::toolkit::mountedDrives();
    QVERIFY(!drives.isEmpty());
    // No particular mount layout is assumed: one drive whose root is a prefix of the current
    // directory is enough, and "/" is a prefix of any absolute path.
    const auto holdsCurrent = [](const Drive& drive) {
      return QDir::currentPath().startsWith(drive.rootPath);
    };
    QVERIFY(std::any_of(drives.begin(), drives.end(), holdsCurrent));
  }

  // Two drives rooted in a temporary directory stand in for mounted file systems.
  void choosingDriveGoesWhereItWasLeft() {
    QTemporaryDir base;
    QVERIFY(makeEntries(base.path(), {"dir one/deep/er", "dir two/x"}));
    const QString one = base.filePath(QStringLiteral("one"));
    const QString two = base.filePath(QStringLiteral("two"));
    QList<MessageBoxRequest> shown;
    // Requests are collected in a list, so the failed change at the end can be checked by count
    // and text.
    Application::instance()->setMessageBoxPresenter([&shown](const MessageBoxRequest& box) { shown.append(box); });

    DirectoryListBox directories;
    // Set before the two widgets are linked, so that setDirList finds a folder to choose by:
    // one/deep lies below the first drive, hence "one" becomes current.
    directories.setDirectory(one + QStringLiteral("/deep"));
    // Declared after directories and therefore destroyed first, so the list it is linked to
    // outlives it.
    DriveComboBox drives;
    drives.setDrives({{DriveKind::Fixed, one, QStringLiteral("one")},
                      {DriveKind::Fixed, two, QStringLiteral("two")},
                      {DriveKind::Removable, base.filePath(QStringLiteral("gone")), QStringLiteral("gone")}});
    drives.setDirList(&directories);
    QCOMPARE(drives.currentText(), QStringLiteral("one"));

    // Emitting activated stands in for the user's choice but does not move the current index by
    // itself. The first visit to a drive goes to its root.
    emit drives.activated(1);
    QCOMPARE(directories.directory(), two);
    directories.setDirectory(two + QStringLiteral("/x"));
    QCOMPARE(drives.currentText(), QStringLiteral("two"));

    // Coming back to a drive returns to the folder last open there, one/deep, and not to its root.
    emit drives.activated(0);
    QCOMPARE(directories.directory(), one + QStringLiteral("/deep"));
    directories.setDirectory(one + QStringLiteral("/deep/er"));
    // Choosing the drive that is already current must leave the folder alone, not jump back to
    // one/deep or the root.
    emit drives.activated(0);
    QCOMPARE(directories.directory(), one + QStringLiteral("/deep/er"));

    emit drives.activated(1);
    QCOMPARE(directories.directory(), two + QStringLiteral("/x"));

    // A real choice moves the index before the signal arrives, so it is moved here too. Otherwise
    // the box would still say "two" and the last check could not tell that a failed change puts
    // the entry back.
    drives.setCurrentIndex(2);
    emit drives.activated(2);
    QCOMPARE(shown.size(), 1);
    QCOMPARE(shown[0].text, base.filePath(QStringLiteral("gone: no such directory.")));
    QCOMPARE(directories.directory(), two + QStringLiteral("/x"));
    QCOMPARE(drives.currentText(), QStringLiteral("two"));
  }
};

KALVORO_TEST_MAIN(TstDriveComboBox)
#include "tst_drivecombobox.moc"
