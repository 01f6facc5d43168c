#include <sys/stat.h>
#include <unistd.h>

#include <QByteArray>

#include "Main_f.h"
#include "PBar_f.h"
#include "kalvoro/toolkit/application.h"

// Creates the main window, then the hidden progress window it announces files in, and
// runs until the main window closes. Given a drawing (as a file manager's "Open with"
// does), the window opens on its folder with the drawing selected; given a folder, on it.
int main(int argc, char** argv) {
  kalvoro::toolkit::Application application(argc, argv);
  QByteArray drawing;
  if (argc > 1) {
    // The name as stored, since it need not be UTF-8.
    const QByteArray path(argv[1]);
    struct stat st {};
    // A folder that cannot be entered leaves the window on the working directory.
    if (stat(path.constData(), &st) == 0 && S_ISDIR(st.st_mode)) {
      static_cast<void>(chdir(path.constData()) == 0);
    } else {
      const qsizetype slash = path.lastIndexOf('/');
      const bool entered = slash < 0 || chdir(slash == 0 ? "/" : path.left(slash).constData()) == 0;
      drawing = entered ? path.mid(slash + 1) : QByteArray();
    }
  }
  TMainForm MainForm;
  TPBarForm PBarForm(&MainForm);
  MainForm.setProgressForm(&PBarForm);
  if (!drawing.isEmpty()) {
    MainForm.FileBox->selectStoredName(drawing);
  }
  MainForm.show();
  return kalvoro::toolkit::Application::exec();
}
