/*
 * Starts the installer; the Application comes first because the window's constructor already uses
 * it.
 */
#include "Main_f.h"
#include "kalvoro/toolkit/application.h"

int main(int argc, char** argv) {
  kalvoro::toolkit::Application application(argc, argv);
  application.setTitle(QStringLiteral("Instalace DXF konvertoru"));
  kalvoro::installer::TForm1 Form1;
  Form1.show();
  return application.exec();
}
