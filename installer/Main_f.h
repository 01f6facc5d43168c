#pragma once

#include <QByteArray>
#include <QString>

#include "kalvoro/toolkit/form.h"

class QGroupBox;
class QLabel;
class QPlainTextEdit;
class QPushButton;

namespace kalvoro::toolkit {
class DirectoryListBox;
class DriveComboBox;
}  // namespace kalvoro::toolkit

namespace kalvoro::installer {

// The installer window: the user picks a folder, and "Instalovat" copies the converter's two files into it.
class TForm1 : public toolkit::Form {
  Q_OBJECT

 public:
  explicit TForm1(QWidget* parent = nullptr);

  toolkit::DriveComboBox* DriveComboBox1;
  toolkit::DirectoryListBox* DirectoryListBox1;
  QGroupBox* GroupBox1;
  QLabel* Label1;
  QPlainTextEdit* Memo1;
  QLabel* Label2;
  QPushButton* Button1;

  // The folder that holds the running installer, ending in "/".
  const QString& sourceFolder() const { return SourceFolder; }

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void FormCreate();
  void Button1Click();
  void DirectoryListBox1KeyUp(quint16 Key);

  QString SourceFolder;
  QByteArray TypedKeys;
};

}  // namespace kalvoro::installer
