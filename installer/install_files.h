#pragma once

#include <QString>
#include <QStringList>

namespace kalvoro::installer {

// The converter's program file, named as this platform names programs.
extern const QString kProgramFileName;

// The companion file that is installed along with the program; nothing reads it.
extern const QString kCompanionFileName;

// Returns the folder with "/" appended unless it already ends in one, so that a root is used unchanged.
QString folderWithSeparator(const QString& folder);

// Gives the file's owner write permission and keeps every other permission bit; does nothing when no such file exists.
void ClearReadOnly(const QString& path);

// Tells whether two paths name the same existing folder, however each is spelled or linked.
bool isSameFolder(const QString& first, const QString& second);

// Checks that every file to install can be read and that the target folder can take it, then
// deletes earlier copies in the target folder and copies the program file, the companion file
// and the Qt run-time files that lie beside them (qtRuntimeFiles) from the source folder,
// keeping their subfolders. Returns one line for every file that cannot be installed or step
// that failed, naming the file and the reason in Czech; when a check fails, nothing is
// deleted or copied.
QStringList installFiles(const QString& sourceFolder, const QString& targetFolder);

}  // namespace kalvoro::installer
