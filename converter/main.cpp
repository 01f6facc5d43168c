#include <QByteArray>

#include "Main_f.h"
#include "PBar_f.h"
#include "kalvoro/toolkit/application.h"
#include "start_argument.h"

// Creates the main window, then the hidden progress window it announces files in, and
// runs until the main window closes. Given a drawing (as a file manager's "Open with"
// does), the window opens on its folder with the drawing selected; given a folder, on it.
int main(int argc, char** argv) {
  kalvoro::toolkit::Application application(argc, argv);
  const QByteArray drawing = argc > 1 ? EnterStartArgument(argv[1]) : QByteArray();
  TMainForm MainForm;
  TPBarForm PBarForm(&MainForm);
  MainForm.setProgressForm(&PBarForm);
  if (!drawing.isEmpty()) {
    MainForm.FileBox->selectStoredName(drawing);
  }
  MainForm.show();
  return kalvoro::toolkit::Application::exec();
}
