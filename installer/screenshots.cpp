// Takes the picture of the installer window that the documentation shows, as the window opens.

#include <QDir>
#include <QStringList>
#include <cstdio>

#include "Main_f.h"
#include "kalvoro/toolkit/application.h"
#include "kalvoro/toolkit/show_now.h"

int main(int argc, char** argv) {
  kalvoro::toolkit::Application application(argc, argv);
  application.setTitle(QStringLiteral("Instalace DXF konvertoru"));
  const QStringList arguments = QCoreApplication::arguments();
  // The program's own name counts as the first argument, so 2 means exactly one output directory.
  // Wrong usage exits with 2, a picture that cannot be written with 1.
  if (arguments.size() != 2) {
    std::fprintf(stderr, "Usage: install-screenshots OUTPUT_DIRECTORY\n");
    return 2;
  }
  const QString picture = QDir(arguments[1]).absoluteFilePath(QStringLiteral("install-main.png"));
  kalvoro::installer::TForm1 Form1;
  kalvoro::toolkit::showNow(&Form1);
  // The ".png" ending selects the format. A missing output directory is not created, so saving
  // into one fails here.
  if (!Form1.grab().save(picture)) {
    std::fprintf(stderr, "install-screenshots: cannot write %s\n", qPrintable(picture));
    return 1;
  }
  std::printf("Picture written to %s\n", qPrintable(picture));
  return 0;
}
