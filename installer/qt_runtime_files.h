#pragma once

#include <QString>
#include <QStringList>

namespace kalvoro::installer {

// What windeployqt places beside a Windows program so that it runs without Qt installed: the
// libraries (Qt's and the compiler's run-time libraries, all "*.dll"), qt.conf, and the
// folders of plugins and translations. Returns the names, relative to `folder` and with "/"
// between folder and file, of those files present in `folder`, sorted; empty when none is,
// as beside a program linked against a Qt installed on the system.
QStringList qtRuntimeFiles(const QString& folder);

}  // namespace kalvoro::installer
