/*
 * Checks how the installer picks its first folder from a list of drives. The rows are made-up
 * drives, so the result does not depend on the machine; they cover a fixed drive behind other
 * kinds, no fixed drive, and an empty list, which falls back to the root path.
 */
#include <QDir>
#include <QTest>

#include "start_folder.h"

using kalvoro::installer::startFolder;
using kalvoro::toolkit::Drive;
using kalvoro::toolkit::DriveKind;

Q_DECLARE_METATYPE(QList<Drive>)

class TstStartFolder : public QObject {
  Q_OBJECT

 private slots:
  void picksTheFirstFixedDrive_data();
  void picksTheFirstFixedDrive();
};

void TstStartFolder::picksTheFirstFixedDrive_data() {
  QTest::addColumn<QList<Drive>>("drives");
  QTest::addColumn<QString>("expected");

  const Drive stick{DriveKind::Removable, "/media/stick", "/media/stick"};
  const Drive disc{DriveKind::CdRom, "/media/cdrom", "/media/cdrom [cad]"};
  const Drive share{DriveKind::Network, "/net/server", "/net/server //server/cad"};
  const Drive system{DriveKind::Fixed, "/", "/ [system]"};
  const Drive data{DriveKind::Fixed, "/srv/data", "/srv/data [data]"};
  QTest::newRow("removable drives passed over") << QList<Drive>{stick, disc, system, data} << "/";
  // The order of the list decides between fixed drives: data stands before system here, so
  // /srv/data wins over the root. The result is the drive's path, not its longer label.
  QTest::newRow("first fixed after a network drive") << QList<Drive>{share, data, system} << "/srv/data";
  QTest::newRow("no fixed drive: first listed") << QList<Drive>{disc, stick} << "/media/cdrom";
  QTest::newRow("no drive at all") << QList<Drive>{} << QDir::rootPath();
}

void TstStartFolder::picksTheFirstFixedDrive() {
  QFETCH(QList<Drive>, drives);
  QFETCH(QString, expected);
  QCOMPARE(startFolder(drives), expected);
}

QTEST_APPLESS_MAIN(TstStartFolder)
#include "tst_startfolder.moc"
