#include "install_files.h"

#include <QFileInfo>
#include <filesystem>
#include <system_error>

#include "czech_reason.h"
#include "qt_runtime_files.h"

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

const QString kCopyStep = QStringLiteral("nelze zkopírovat");

QString failure(const QString& fileName, const QString& step, const QString& reason) {
  return QStringLiteral("%1: %2 (%3)").arg(fileName, step, reason);
}

QString failure(const QString& fileName, const QString& step, const std::error_code& error) {
  return failure(fileName, step, czechReason(error));
}

QString missing() { return czechReason(std::make_error_code(std::errc::no_such_file_or_directory)); }

// Why the file to install cannot be read; empty when it can.
QString sourceObstacle(const QFileInfo& source) {
  if (!source.exists()) return missing();
  if (source.isDir()) return czechReason(std::make_error_code(std::errc::is_a_directory));
  if (!source.isFile()) return QStringLiteral("není to soubor");
  if (!source.isReadable()) return czechReason(std::make_error_code(std::errc::permission_denied));
  return {};
}

// Why nothing can be written into the target folder; empty when it can.
QString folderObstacle(const QFileInfo& folder) {
  if (!folder.exists()) return missing();
  if (!folder.isDir()) return czechReason(std::make_error_code(std::errc::not_a_directory));
  if (!folder.isWritable()) return czechReason(std::make_error_code(std::errc::permission_denied));
  return {};
}

// Why the name in the target folder cannot take the installed file; empty when it can.
QString targetObstacle(const QFileInfo& target) {
  if (!target.exists() && !target.isSymLink()) return {};
  if (target.isDir()) return QStringLiteral("v cílovém adresáři je adresář tohoto jména");
  if (!target.isFile()) return QStringLiteral("v cílovém adresáři je pod tímto jménem něco, co není soubor");
  return {};
}

// Why the folder inside the target folder that is to take an installed file cannot; empty
// when it can or when the file goes straight into the target folder.
QString subfolderObstacle(const QString& targetFolder, const QString& fileName) {
  const QString subfolder = QFileInfo(fileName).path();
  if (subfolder == QStringLiteral(".")) return {};
  const QFileInfo place(targetFolder + subfolder);
  if ((place.exists() || place.isSymLink()) && !place.isDir()) {
    return QStringLiteral("v cílovém adresáři je místo adresáře %1 něco jiného").arg(subfolder);
  }
  return {};
}

// Checks every file before anything is deleted or copied, so that a failure never leaves the
// target folder with one file new and another one old or gone.
QStringList obstacles(const QString& sourceFolder, const QString& targetFolder, const QStringList& fileNames) {
  QStringList found;
  const QString folder = folderObstacle(QFileInfo(targetFolder));
  for (const QString& fileName : fileNames) {
    QString reason = sourceObstacle(QFileInfo(sourceFolder + fileName));
    if (reason.isEmpty()) reason = folder;
    if (reason.isEmpty()) reason = subfolderObstacle(targetFolder, fileName);
    if (reason.isEmpty()) reason = targetObstacle(QFileInfo(targetFolder + fileName));
    if (!reason.isEmpty()) found << failure(fileName, kCopyStep, reason);
  }
  return found;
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
  const fs::path target = toPath(targetFolder + fileName);
  std::error_code error;
  fs::create_directories(target.parent_path(), error);
  if (!error) {
    fs::copy_file(toPath(sourceFolder + fileName), target, options, error);
  }
  if (error) {
    failures << failure(fileName, kCopyStep, error);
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
  const QStringList runtimeFiles = qtRuntimeFiles(source);
  const QStringList fileNames = QStringList{kProgramFileName, kCompanionFileName} + runtimeFiles;
  QStringList failures = obstacles(source, target, fileNames);
  if (!failures.isEmpty()) {
    return failures;
  }
  for (const QString& fileName : fileNames) {
    deleteEarlierCopy(target, fileName, failures);
  }
  // The program file may overwrite a copy that could not be deleted; the companion file never does.
  copyFile(source, target, kProgramFileName, fs::copy_options::overwrite_existing, failures);
  copyFile(source, target, kCompanionFileName, fs::copy_options::none, failures);
  for (const QString& fileName : runtimeFiles) {
    copyFile(source, target, fileName, fs::copy_options::overwrite_existing, failures);
  }
  return failures;
}

}  // namespace kalvoro::installer
