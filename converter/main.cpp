#include "Main_f.h"
#include "PBar_f.h"
#include "kalvoro/toolkit/application.h"

// Creates the main window, then the hidden progress window it announces files in, and
// runs until the main window closes.
int main(int argc, char** argv) {
  kalvoro::toolkit::Application application(argc, argv);
  TMainForm MainForm;
  TPBarForm PBarForm(&MainForm);
  MainForm.setProgressForm(&PBarForm);
  MainForm.show();
  return kalvoro::toolkit::Application::exec();
}
