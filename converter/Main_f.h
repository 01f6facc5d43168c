#pragma once


#include <QCheckBox>
#include <QLabel>
#include <QPushButton>

#include <cstdint>
#include <memory>
#include <optional>
#include <string_view>

#include "kalvoro/conversion_run.h"
#include "kalvoro/convert.h"
#include "kalvoro/file_services.h"
#include "kalvoro/toolkit/bevel_panel.h"
#include "kalvoro/toolkit/directory_list_box.h"
#include "kalvoro/toolkit/drive_combo_box.h"
#include "kalvoro/toolkit/file_list_box.h"
#include "kalvoro/toolkit/form.h"
#include "kalvoro/toolkit/radio_button.h"

class TPBarForm;

// The converter's window: the choice of drive, directory and *.dxf files, the five
// switches, and the batch run that converts every selected file in place.
class TMainForm : public kalvoro::toolkit::Form {
  Q_OBJECT

 public:
  // `files` are the file services the conversions go through.
  explicit TMainForm(kalvoro::FileServices& files = kalvoro::SystemFileServices());

  // The window that each file of a batch run is announced in.
  void setProgressForm(TPBarForm* progressForm);

  kalvoro::toolkit::BevelPanel* Panel1;
  QLabel* Label1;
  QLabel* Label2;
  QLabel* Label3;
  kalvoro::toolkit::DriveComboBox* DriveBox;
  kalvoro::toolkit::FileListBox* FileBox;
  kalvoro::toolkit::DirectoryListBox* DirectoryBox;
  kalvoro::toolkit::BevelPanel* Panel2;
  kalvoro::toolkit::RadioButton* LWButton;
  kalvoro::toolkit::RadioButton* WLButton;
  kalvoro::toolkit::BevelPanel* Panel3;
  QPushButton* ExitButton;
  QPushButton* ConvertButton;
  QLabel* Image1;
  QLabel* Label5;
  kalvoro::toolkit::BevelPanel* Panel4;
  QCheckBox* OldChBox;
  kalvoro::toolkit::BevelPanel* Panel5;
  kalvoro::toolkit::RadioButton* SAButton;
  kalvoro::toolkit::RadioButton* ASButton;
  QCheckBox* CodeChBox;
  QCheckBox* ColorChBox;

  std::int32_t ConvertColor(std::string_view direction, std::int32_t color) const;
  unsigned char ConvertChar(std::string_view direction, unsigned char code) const;
  kalvoro::ConversionReport Convert(std::string_view name, std::string_view directory,
                                    const kalvoro::ConversionOptions& options,
                                    const kalvoro::ProgressCallback& progress) const;
  void ExitButtonClick(QObject* sender);
  void ConvertButtonClick(QObject* sender);

 private:
  void placeControls();
  void linkFileSelection();
  // Opens the working directory, or when it cannot be read, says so and opens the home
  // folder or the root.
  void openStartFolder();
  void chainTabOrder();
  kalvoro::ConversionOptions conversionOptions() const;
  bool convertEntry(const QListWidgetItem& entry, kalvoro::ConversionOptions options);
  bool convertAnyway(const QString& name, const kalvoro::ConversionOptions& options);
  void tellLeftAsUnicode(const QString& name) const;

  kalvoro::FileServices& files_;
  // What the current batch has converted, so that no drawing is converted twice in it.
  std::unique_ptr<kalvoro::ConversionRun> run_ = std::make_unique<kalvoro::ConversionRun>();
  // The answer "Ano pro všechny" (true) or "Ne pro všechny" (false) for the rest of the batch.
  std::optional<bool> answerForBatch_;
  TPBarForm* progressForm_ = nullptr;
};
