#pragma once

#include <QRadioButton>

namespace kalvoro::toolkit {

// A radio button of a group formed by its parent; it is a tab stop only while checked,
// so the Tab key enters its group at the checked button.
class RadioButton : public QRadioButton {
  Q_OBJECT

 public:
  explicit RadioButton(const QString& text, QWidget* parent = nullptr);
};

}  // namespace kalvoro::toolkit
