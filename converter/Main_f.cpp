/*
 * Builds the converter's main window and runs its batch conversion. The constructor creates the
 * controls, links drive, directory and file lists, and connects the two buttons. A click on
 * ConvertButton walks the selected rows of FileBox; each goes through convertEntry, which reads
 * the options from the switches, shows the progress window and calls Convert. The verdict in the
 * report decides whether the row is deselected, the user is asked, or the file is left as it is.
 * The run and the remembered answer are shared by the files of one batch and renewed at the next
 * click.
 */
#include "Main_f.h"

#include <QDir>
#include <QFile>
#include <QScopeGuard>

#include <filesystem>
#include <system_error>

#include "PBar_f.h"
#include "artwork.h"
#include "kalvoro/charset.h"
#include "kalvoro/color.h"
#include "kalvoro/toolkit/application.h"
#include "kalvoro/toolkit/directory_error.h"
#include "kalvoro/utf8_path.h"

using kalvoro::toolkit::Application;
using kalvoro::toolkit::BevelPanel;

namespace {

// Names a new control and puts it in its place on its parent.
template <typename Control>
Control* place(Control* control, const char* name, QRect geometry) {
  // Returns the control with its own type, so that creating, naming and placing it fit in one
  // assignment. The geometry is relative to the parent, not to the window.
  control->setObjectName(QLatin1String(name));
  control->setGeometry(geometry);
  return control;
}

// A label that sizes itself to its text.
QLabel* makeLabel(QWidget* parent, const char* name, QPoint position, const QString& text) {
  // The size is left empty here because adjustSize sets it from the text; only the position
  // counts.
  auto* label = place(new QLabel(text, parent), name, QRect(position, QSize()));
  label->adjustSize();
  return label;
}

}  // namespace

// The order matters: the control pointers have no value until placeControls has run, and the later
// steps use them.
TMainForm::TMainForm(kalvoro::FileServices& files)
    : Form(QSize(382, 445), QColor(128, 128, 128), nullptr,
           Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      files_(files) {
  setObjectName(QStringLiteral("MainForm"));
  setWindowTitle(QStringLiteral("Konverze DXF souborů"));
  setWindowIcon(programIcon());
  placeControls();
  linkFileSelection();
  chainTabOrder();
  // The handler runs inside Application::runEventHandler instead of being connected directly, and
  // the button itself is passed on as the sender.
  connect(ExitButton, &QPushButton::clicked, this,
          [this] { Application::runEventHandler([this] { ExitButtonClick(ExitButton); }); });
  connect(ConvertButton, &QPushButton::clicked, this,
          [this] { Application::runEventHandler([this] { ConvertButtonClick(ConvertButton); }); });
  DriveBox->setFocus();
  centreOnScreen();
}

// Creates the controls on their panels and sets the switches a new window starts with. Panel2 and
// Panel5 must exist before the check boxes further down, which are placed on them.
void TMainForm::placeControls() {
  Panel1 = place(new BevelPanel(this), "Panel1", QRect(8, 8, 369, 201));
  Label1 = makeLabel(Panel1, "Label1", QPoint(8, 12), QStringLiteral("Adresář:"));
  Label2 = makeLabel(Panel1, "Label2", QPoint(8, 156), QStringLiteral("Disk:"));
  Label3 = makeLabel(Panel1, "Label3", QPoint(200, 12), QStringLiteral("Soubory:"));
  DriveBox = place(new kalvoro::toolkit::DriveComboBox(Panel1), "DriveBox", QRect(8, 168, 169, 19));
  FileBox = place(new kalvoro::toolkit::FileListBox(Panel1), "FileBox", QRect(192, 24, 169, 163));
  DirectoryBox = place(new kalvoro::toolkit::DirectoryListBox(Panel1), "DirectoryBox", QRect(8, 24, 169, 121));

  Panel2 = place(new BevelPanel(this), "Panel2", QRect(8, 216, 369, 65));
  LWButton = place(new kalvoro::toolkit::RadioButton(QStringLiteral("Latin II (MS DOS) -----> CP1250 (Windows)"), Panel2), "LWButton", QRect(16, 24, 277, 17));
  WLButton = place(new kalvoro::toolkit::RadioButton(QStringLiteral("CP1250 (Windows) -----> Latin II (MS DOS)"), Panel2), "WLButton", QRect(16, 40, 293, 17));

  Panel3 = place(new BevelPanel(this), "Panel3", QRect(224, 392, 153, 49));
  ExitButton = place(new QPushButton(QStringLiteral("Konec"), Panel3), "ExitButton", QRect(80, 12, 65, 25));
  ConvertButton = place(new QPushButton(QStringLiteral("Konverze"), Panel3), "ConvertButton", QRect(8, 12, 65, 25));

  Image1 = place(new QLabel(this), "Image1", QRect(8, 408, 66, 20));
  Image1->setPixmap(bannerPicture());
  // The label was placed with a fixed size; this fits it to the picture it now holds.
  Image1->adjustSize();
  Label5 = makeLabel(this, "Label5", QPoint(8, 428), QStringLiteral("Soubory se převádějí na místě."));

  Panel4 = place(new BevelPanel(this), "Panel4", QRect(8, 360, 369, 25));
  OldChBox = place(new QCheckBox(QStringLiteral("Zálohovat původní soubor jako jméno_souboru.old"), Panel4), "OldChBox", QRect(8, 4, 345, 17));

  Panel5 = place(new BevelPanel(this), "Panel5", QRect(8, 288, 369, 65));
  SAButton = place(new kalvoro::toolkit::RadioButton(QStringLiteral("SPIRIT -----> AutoCAD"), Panel5), "SAButton", QRect(16, 24, 277, 17));
  ASButton = place(new kalvoro::toolkit::RadioButton(QStringLiteral("AutoCAD -----> SPIRIT"), Panel5), "ASButton", QRect(16, 40, 293, 17));

  CodeChBox = place(new QCheckBox(QStringLiteral("Konverze češtiny:"), Panel2), "CodeChBox", QRect(8, 8, 201, 17));
  ColorChBox = place(new QCheckBox(QStringLiteral("Konverze barev:"), Panel5), "ColorChBox", QRect(8, 8, 313, 17));

  // conversionOptions reads only LWButton and SAButton of the two pairs, so these two lines choose
  // the starting directions "lw" and "sa".
  LWButton->setChecked(true);
  SAButton->setChecked(true);
  OldChBox->setChecked(true);
  CodeChBox->setChecked(true);
  ColorChBox->setChecked(true);
}

// The mask and the file list are set before the start folder is opened, so the first folder
// already meets a linked list that wants only *.dxf. The drive box is linked after that, when a
// folder has been chosen.
void TMainForm::linkFileSelection() {
  FileBox->setMask(QStringLiteral("*.dxf"));
  DirectoryBox->setFileList(FileBox);
  openStartFolder();
  DriveBox->setDirList(DirectoryBox);
}

void TMainForm::openStartFolder() {
  try {
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
#ifdef _WIN32
    // Windows names the folder in UTF-16; the toolkit keeps names in UTF-8 there.
    const std::string working = kalvoro::Utf8FromPath(current);
#else
    // As stored, since the name need not be UTF-8.
    const std::string working = current.native();
#endif
    // On an error current_path returns an empty path, so the conversion above does no harm and the
    // check can wait until here. The throw lands in the catch below, the same way as a folder that
    // the list box refuses.
    if (error) {
      throw kalvoro::toolkit::DirectoryError(QStringLiteral("The working directory cannot be read: ") +
                                             QString::fromStdString(error.message()));
    }
    DirectoryBox->setDirectoryPath(QByteArray::fromStdString(working));
    return;
  } catch (const kalvoro::toolkit::DirectoryError& error) {
    Application::instance()->showException(error);
  }
  // The window still opens somewhere the user can go on from.
  for (const QString& fallback : {QDir::homePath(), QDir::rootPath()}) {
    // The home folder is tried first and the root only if that throws. These failures are not
    // shown, since the user has been told about the first one.
    try {
      DirectoryBox->setDirectory(fallback);
      return;
    } catch (const kalvoro::toolkit::DirectoryError&) {
    }
  }
}

void TMainForm::chainTabOrder() {
  const QList<QWidget*> order = {DriveBox, DirectoryBox, FileBox,       WLButton, LWButton, CodeChBox,
                                 ExitButton, ConvertButton, OldChBox, ASButton, SAButton, ColorChBox};
  // Each call links one pair, so the pairs are set from front to back: DriveBox to DirectoryBox,
  // then DirectoryBox to FileBox, and so on. Starting at 1 keeps index - 1 within the list.
  for (qsizetype index = 1; index < order.size(); ++index) {
    QWidget::setTabOrder(order[index - 1], order[index]);
  }
}

// Must be called before the first conversion, because convertEntry uses the pointer without a
// check. The form is not owned through this pointer.
void TMainForm::setProgressForm(TPBarForm* progressForm) { progressForm_ = progressForm; }

std::int32_t TMainForm::ConvertColor(std::string_view direction, std::int32_t color) const {
  // The namespace has to be written out: a plain ConvertColor would find this member and call
  // itself without end. The same holds for ConvertChar and Convert.
  return kalvoro::ConvertColor(direction, color);
}

unsigned char TMainForm::ConvertChar(std::string_view direction, unsigned char code) const {
  return kalvoro::ConvertChar(direction, code);
}

// The method can be const although the run changes, because a const unique_ptr still gives access
// to a changeable object. The report is filled through the pointer and returned by value.
kalvoro::ConversionReport TMainForm::Convert(std::string_view name, std::string_view directory,
                                             const kalvoro::ConversionOptions& options,
                                             const kalvoro::ProgressCallback& progress) const {
  kalvoro::ConversionReport report;
  kalvoro::Convert(name, directory, options, progress, &report, files_, *run_);
  return report;
}

void TMainForm::ExitButtonClick(QObject*) { close(); }

void TMainForm::ConvertButtonClick(QObject*) {
  // A new run and an empty answer start each batch, so neither what was converted nor a "for all"
  // answer carries over from the click before.
  run_ = std::make_unique<kalvoro::ConversionRun>();
  answerForBatch_.reset();
  const int entryCount = FileBox->count();
  for (int index = 0; index < entryCount; ++index) {
    QListWidgetItem* entry = FileBox->item(index);
    if (!entry->isSelected()) {
      continue;
    }
    // A file that was left unchanged for a reason stays selected.
    if (convertEntry(*entry, conversionOptions())) {
      entry->setSelected(false);
    }
  }
}

// Converts one file of the batch, asking before a drawing that looks already converted is
// converted anyway; true when the file is done: converted, or needing nothing.
bool TMainForm::convertEntry(const QListWidgetItem& entry, kalvoro::ConversionOptions options) {
  const QString name = entry.text();
  progressForm_->setWindowTitle(QStringLiteral("Konvertuje se soubor ") + name);
  // The gauge still shows the value of the file before, so it is set back before the window
  // appears.
  progressForm_->Gauge1->setProgress(0);
  // The progress window goes away after every file, after a failed one too.
  const auto hideProgress = qScopeGuard([this] { progressForm_->hide(); });
  progressForm_->showInFront();
  // `options` is captured by reference, so setting `force` further down changes what the second
  // call of this lambda passes on.
  const auto convert = [&] {
    // The stored names, not the shown ones: a name from an old disk may not be UTF-8.
    return Convert(entry.data(kalvoro::toolkit::FileListBox::StoredNameRole).toByteArray().toStdString(),
                   DirectoryBox->directoryPath().toStdString(), options,
                   [this](int percent) { progressForm_->Gauge1->setProgress(percent); });
  };
  kalvoro::ConversionReport report = convert();
  if (report.verdict == kalvoro::Verdict::kLeftUnicode) {
    // Hidden before the message, since the progress window is shown in front of the others; the
    // guard hides it once more on return.
    progressForm_->hide();
    tellLeftAsUnicode(name);
    return false;
  }
  if (report.verdict == kalvoro::Verdict::kLeftAlreadyConverted) {
    progressForm_->hide();
    if (!convertAnyway(name, options)) {
      return false;
    }
    options.force = true;
    progressForm_->Gauge1->setProgress(0);
    progressForm_->showInFront();
    // The second attempt uses the same run as the first, and its report replaces the first one, so
    // the return value below judges the forced conversion.
    report = convert();
  }
  // With any other verdict the result is false and the row stays selected.
  return report.verdict == kalvoro::Verdict::kConverted || report.verdict == kalvoro::Verdict::kLeftNothingToConvert;
}

// Asks at most once per file, and not at all once a "for all" answer is stored. After NoToAll,
// answerForBatch_ holds false, which counts as an answer: later files return false without a
// question.
bool TMainForm::convertAnyway(const QString& name, const kalvoro::ConversionOptions& options) {
  if (answerForBatch_) return *answerForBatch_;
  const QString target = options.code_page_direction == "lw" ? QStringLiteral("CP1250") : QStringLiteral("Latin II");
  const QMessageBox::StandardButton answer = Application::instance()->ask(
      QStringLiteral("Soubor %1 už vypadá převedený do %2.\nPřesto ho převést?").arg(name, target));
  // A plain Yes or No is not stored and holds for this file alone.
  if (answer == QMessageBox::YesToAll || answer == QMessageBox::NoToAll) {
    answerForBatch_ = answer == QMessageBox::YesToAll;
  }
  return answer == QMessageBox::Yes || answer == QMessageBox::YesToAll;
}

// A drawing whose texts are Unicode stays selected, and the user is told why.
void TMainForm::tellLeftAsUnicode(const QString& name) const {
  Application* application = Application::instance();
  application->showMessageBox(
      {application->title(),
       QStringLiteral("Soubor %1 má texty v Unicode (AutoCAD 2007 a novější); zůstává beze změny.").arg(name),
       QMessageBox::Information, QMessageBox::Ok});
}

// Reads the switches afresh at each call, which is once per file. The directions are filled in
// even when their conversion is switched off, and `force` is not touched here: convertEntry sets
// it after the user agrees.
kalvoro::ConversionOptions TMainForm::conversionOptions() const {
  kalvoro::ConversionOptions options;
  options.code_page = CodeChBox->isChecked();
  options.code_page_direction = LWButton->isChecked() ? "lw" : "wl";
  options.color = ColorChBox->isChecked();
  options.color_direction = SAButton->isChecked() ? "sa" : "as";
  options.backup = OldChBox->isChecked();
  return options;
}
