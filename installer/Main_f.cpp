/*
 * Builds the installer dialog and runs the installation from it. The constructor places the
 * controls, connects the button and the key filter, and then has FormCreate set the start folder,
 * the source folder and the prompt. A click takes the folder selected in the directory list, turns
 * it down if it is the source folder, and otherwise passes both folders to installFiles; the click
 * closes the window only after a run without failures. Separately, key releases in the directory
 * list gather in TypedKeys until addTypedKey reports a hit.
 */
#include "Main_f.h"

#include <QApplication>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QPlainTextEdit>
#include <QPushButton>

#include "kalvoro/toolkit/code_pages.h"
#include "hidden_message.h"
#include "install_files.h"
#include "kalvoro/toolkit/application.h"
#include "kalvoro/toolkit/directory_list_box.h"
#include "kalvoro/toolkit/drive.h"
#include "kalvoro/toolkit/drive_combo_box.h"
#include "start_folder.h"
#include "virtual_key.h"

namespace kalvoro::installer {
namespace {

using toolkit::Application;
using toolkit::decodeCp1250;

// Returns the widget with its own type rather than as QWidget*, so that the constructor can
// create, name, position and store a control in one initializer. The coordinates count from the
// widget's parent.
template <typename Widget>
Widget* place(Widget* widget, const char* name, int left, int top, int width, int height) {
  widget->setObjectName(QLatin1String(name));
  widget->setGeometry(left, top, width, height);
  return widget;
}

void showInformation(const QString& title, const QString& text) {
  Application::instance()->showMessageBox({title, text, QMessageBox::Information, QMessageBox::Ok});
}

}  // namespace

// Members are initialized in the order the header declares them, so GroupBox1 has to stay declared
// before Memo1, which takes it as its parent.
TForm1::TForm1(QWidget* parent)
    : Form(QSize(345, 176), QApplication::palette().color(QPalette::Button), parent,
           Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint |
               Qt::WindowMinimizeButtonHint | Qt::WindowCloseButtonHint),
      DriveComboBox1(place(new toolkit::DriveComboBox(this), "DriveComboBox1", 8, 148, 168, 19)),
      DirectoryListBox1(place(new toolkit::DirectoryListBox(this), "DirectoryListBox1", 8, 20, 168, 105)),
      GroupBox1(place(new QGroupBox(QStringLiteral(" Informace "), this), "GroupBox1", 187, 16, 152, 109)),
      Label1(place(new QLabel(QStringLiteral("Adresář:"), this), "Label1", 8, 8, 40, 13)),
      Memo1(place(new QPlainTextEdit(GroupBox1), "Memo1", 2, 15, 148, 92)),
      Label2(place(new QLabel(QStringLiteral("Disk:"), this), "Label2", 8, 136, 24, 13)),
      Button1(place(new QPushButton(QStringLiteral("Instalovat"), this), "Button1", 264, 144, 75, 25)) {
  setObjectName(QStringLiteral("Form1"));
  setWindowTitle(QStringLiteral("Instalace Konvertoru češtiny v DXF"));

  // The frame runs through the middle of the caption, as classic group boxes draw it, so that the text box
  // placed below the caption leaves the frame visible.
  GroupBox1->setStyleSheet(
      QStringLiteral("QGroupBox { border: 2px groove palette(mid); margin-top: 6px; }"
                     "QGroupBox::title { subcontrol-origin: margin; left: 6px; }"));

  DriveComboBox1->setDirList(DirectoryListBox1);
  // Sends the list's events through eventFilter first, which is how the window sees keys released
  // while the list has the focus.
  DirectoryListBox1->installEventFilter(this);

  // A flat, borderless text in the dialog colour, so that it reads as part of the group box.
  Memo1->setFrameShape(QFrame::NoFrame);
  Memo1->setLineWrapMode(QPlainTextEdit::WidgetWidth);
  Memo1->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  Memo1->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  // Without this, Tab would type a tab character into the text and the focus could not move on to
  // the button.
  Memo1->setTabChangesFocus(true);
  QPalette memoColours = Memo1->palette();
  // Base is the colour a text editor fills its background with, Button the colour the dialog
  // itself was given.
  memoColours.setColor(QPalette::Base, memoColours.color(QPalette::Button));
  Memo1->setPalette(memoColours);

  // Each call puts its second widget right after its first, so the chain is built from front to
  // back.
  QWidget::setTabOrder(DriveComboBox1, DirectoryListBox1);
  QWidget::setTabOrder(DirectoryListBox1, Memo1);
  QWidget::setTabOrder(Memo1, Button1);

  connect(Button1, &QPushButton::clicked, this, &TForm1::Button1Click);
  // Needs the list and the text box, so it comes after all controls exist.
  FormCreate();
  centreOnScreen();
}

void TForm1::FormCreate() {
  Application::runEventHandler([this] { DirectoryListBox1->setDirectory(startFolder(toolkit::mountedDrives())); });
  // applicationDirPath gives no final "/" except for a root; installFiles and sourceFolder() get
  // the folder with one.
  SourceFolder = folderWithSeparator(QCoreApplication::applicationDirPath());
  Memo1->setPlainText(QStringLiteral("Vyberte adresář, do kterého se nainstaluje konvertor čestiny souborů DXF."));
}

void TForm1::Button1Click() {
  const QString target = DirectoryListBox1->directory();
  // Deleting the earlier copies there would delete the very files that are to be copied.
  if (isSameFolder(target, SourceFolder)) {
    showInformation(Application::instance()->title(),
                    QStringLiteral("Soubory %1 a %2 v tomto adresáři už jsou: instalace se spouští právě odtud.")
                        .arg(kProgramFileName, kCompanionFileName));
    return;
  }
  // An empty list means success; otherwise each entry is one line of the message below.
  const QStringList failures = installFiles(SourceFolder, target);
  if (!failures.isEmpty()) {
    Application* application = Application::instance();
    application->showMessageBox({application->title(),
                                 QStringLiteral("Instalace se nezdařila:\n") + failures.join(u'\n'),
                                 QMessageBox::Critical, QMessageBox::Ok});
    // The window stays open, so the user can pick another folder and try again.
    return;
  }
  close();
}

bool TForm1::eventFilter(QObject* watched, QEvent* event) {
  // Windows reports no release for a held key's repeats, so neither does this.
  if (watched == DirectoryListBox1 && event->type() == QEvent::KeyRelease) {
    // The cast relies on the type check above: a KeyRelease event is a QKeyEvent.
    const auto* release = static_cast<const QKeyEvent*>(event);
    if (!release->isAutoRepeat()) {
      DirectoryListBox1KeyUp(windowsVirtualKey(*release));
    }
  }
  // The list goes on to handle the key as usual.
  return Form::eventFilter(watched, event);
}

// On a hit addTypedKey has replaced the typed letters in TypedKeys by the message's CP1250 bytes,
// which is why the same buffer is decoded here. It is not emptied afterwards: the next released
// key no longer fits the word, clears it and is itself lost.
void TForm1::DirectoryListBox1KeyUp(quint16 Key) {
  if (addTypedKey(TypedKeys, Key)) {
    showInformation(QStringLiteral("Information"), decodeCp1250(TypedKeys));
  }
}

}  // namespace kalvoro::installer
