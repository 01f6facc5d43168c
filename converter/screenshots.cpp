// Takes the pictures of the converter's windows that the documentation shows: the main
// window with drawings selected, and the progress window with its frame and caption in the
// middle of a conversion, read back from the screen while the batch holds the event loop.

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QScreen>
#include <QTemporaryDir>

#include <cstdio>
#include <map>

#include "Main_f.h"
#include "PBar_f.h"
#include "forwarding_file_services.h"
#include "kalvoro/toolkit/application.h"
#include "kalvoro/toolkit/show_now.h"

namespace {

// The system's file services, taking a picture of the progress window once the input
// being converted has been read past its middle.
class PicturingFileServices : public ForwardingFileServices {
 public:
  explicit PicturingFileServices(QString picturePath) : picturePath_(std::move(picturePath)) {}

  void setProgressForm(const TPBarForm* progressForm) { progressForm_ = progressForm; }

  kalvoro::OsError Read(kalvoro::FileHandle file, char* buffer, std::size_t capacity, std::size_t& count) override {
    const kalvoro::OsError error = ForwardingFileServices::Read(file, buffer, capacity, count);
    std::uint64_t& read = bytesRead_[file];
    const bool beforeMiddle = read * 2 <= sizes_[file];
    read += count;
    // A file read in one piece never shows its gauge moving, so it is not pictured.
    if (!taken_ && read > count && beforeMiddle && read * 2 > sizes_[file]) {
      taken_ = true;
      // The frame's rectangle of the whole screen, so that the caption the window manager
      // draws is in the picture too.
      const QRect frame = progressForm_->frameGeometry();
      progressForm_->screen()->grabWindow(0, frame.x(), frame.y(), frame.width(), frame.height()).save(picturePath_);
    }
    return error;
  }

  kalvoro::OsError Size(kalvoro::FileHandle file, std::uint64_t& size) override {
    const kalvoro::OsError error = ForwardingFileServices::Size(file, size);
    sizes_[file] = size;
    return error;
  }

 private:
  const TPBarForm* progressForm_ = nullptr;
  QString picturePath_;
  std::map<kalvoro::FileHandle, std::uint64_t> sizes_;
  std::map<kalvoro::FileHandle, std::uint64_t> bytesRead_;
  bool taken_ = false;
};

// A DXF drawing of `texts` text entities, each with a Latin II text value and a colour.
bool writeDrawing(const QString& path, int texts) {
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) {
    return false;
  }
  QByteArray drawing = "  0\r\nSECTION\r\n  2\r\nENTITIES\r\n";
  for (int index = 0; index < texts; ++index) {
    drawing += "  0\r\nTEXT\r\n  8\r\nPOPISY\r\n 62\r\n     1\r\n  1\r\nP\xfc" "EHLED V\xb5KRES\xe6 %%c12\r\n";
  }
  drawing += "  0\r\nENDSEC\r\n  0\r\nEOF\r\n";
  return file.write(drawing) == drawing.size();
}

}  // namespace

int main(int argc, char** argv) {
  kalvoro::toolkit::Application application(argc, argv);
  const QStringList arguments = QCoreApplication::arguments();
  if (arguments.size() != 2) {
    std::fprintf(stderr, "Usage: kalvoro-screenshots OUTPUT_DIRECTORY\n");
    return 2;
  }
  const QDir output(QDir(arguments[1]).absolutePath());
  QTemporaryDir drawings;
  const QDir folder(drawings.path());
  for (const auto& [name, texts] : std::initializer_list<std::pair<const char*, int>>{
           {"PLAN.DXF", 40}, {"půdorys-přízemí.dxf", 900}, {"řez A-A.dxf", 300}, {"velký výkres.dxf", 200000}}) {
    if (!writeDrawing(folder.filePath(QString::fromUtf8(name)), texts)) {
      std::fprintf(stderr, "kalvoro-screenshots: cannot write the sample drawings\n");
      return 1;
    }
  }
  QDir::setCurrent(folder.path());

  PicturingFileServices files(output.filePath(QStringLiteral("kalvoro-progress.png")));
  TMainForm MainForm(files);
  TPBarForm PBarForm(&MainForm);
  MainForm.setProgressForm(&PBarForm);
  files.setProgressForm(&PBarForm);
  kalvoro::toolkit::showNow(&MainForm);

  for (const char* name : {"PLAN.DXF", "velký výkres.dxf"}) {
    MainForm.FileBox->findItems(QString::fromUtf8(name), Qt::MatchExactly).constFirst()->setSelected(true);
  }
  if (!MainForm.grab().save(output.filePath(QStringLiteral("kalvoro-main.png")))) {
    std::fprintf(stderr, "kalvoro-screenshots: cannot write into %s\n", qPrintable(output.path()));
    return 1;
  }
  MainForm.ConvertButton->click();
  std::printf("Pictures written to %s\n", qPrintable(output.absolutePath()));
  return 0;
}
