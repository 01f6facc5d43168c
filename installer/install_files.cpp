#include "install_files.h"

#include <filesystem>
#include <system_error>

namespace kalvoro::installer {

namespace fs = std::filesystem;

#ifdef Q_OS_WIN
const QString kProgramFileName = QStringLiteral("Kalvoro.exe");
#else
const QString kProgramFileName = QStringLiteral("Kalvoro");
#endif

const QString kCompanionFileName = QStringLiteral("Kalvoro.csy");

namespace {

fs::path toPath(const QString& path) { return fs::path(path.toStdU16String()); }

QString failure(const QString& fileName, const QString& step, const std::error_code& error) {
  return QStringLiteral("%1: %2 (%3)").arg(fileName, step, QString::fromLocal8Bit(error.message()));
}

void deleteEarlierCopy(const QString& targetFolder, const QString& fileName, QStringList& failures) {
  const QString target = targetFolder + fileName;
  std::error_code error;
  if (!fs::is_regular_file(toPath(target), error)) {
    return;
  }
  ClearReadOnly(target);
  fs::remove(toPath(target), error);
  if (error) {
    failures << failure(fileName, QStringLiteral("starou kopii nelze smazat"), error);
  }
}

void copyFile(const QString& sourceFolder, const QString& targetFolder, const QString& fileName,
              fs::copy_options options, QStringList& failures) {
  std::error_code error;
  fs::copy_file(toPath(sourceFolder + fileName), toPath(targetFolder + fileName), options, error);
  if (error) {
    failures << failure(fileName, QStringLiteral("nelze zkopírovat"), error);
  }
}

}  // namespace

QString folderWithSeparator(const QString& folder) { return folder.endsWith(u'/') ? folder : folder + u'/'; }

void ClearReadOnly(const QString& path) {
  std::error_code error;
  if (!fs::is_regular_file(toPath(path), error)) {
    return;
  }
  // A failure here shows up in the deletion that follows.
  fs::permissions(toPath(path), fs::perms::owner_write, fs::perm_options::add, error);
}

bool isSameFolder(const QString& first, const QString& second) {
  std::error_code error;
  return fs::equivalent(toPath(first), toPath(second), error) && !error;
}

QStringList installFiles(const QString& sourceFolder, const QString& targetFolder) {
  const QString source = folderWithSeparator(sourceFolder);
  const QString target = folderWithSeparator(targetFolder);
  QStringList failures;
  deleteEarlierCopy(target, kProgramFileName, failures);
  deleteEarlierCopy(target, kCompanionFileName, failures);
  // The program file may overwrite a copy that could not be deleted; the companion file never does.
  copyFile(source, target, kProgramFileName, fs::copy_options::overwrite_existing, failures);
  copyFile(source, target, kCompanionFileName, fs::copy_options::none, failures);
  return failures;
}

}  // namespace kalvoro::installer
