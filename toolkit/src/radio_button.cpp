/*
 * A radio button that Tab reaches only while it is checked; unchecked, it takes focus by click.
 */
#include "kalvoro/toolkit/radio_button.h"

namespace kalvoro::toolkit {

RadioButton::RadioButton(const QString& text, QWidget* parent) : QRadioButton(text, parent) {
  setFocusPolicy(Qt::ClickFocus);
  connect(this, &QAbstractButton::toggled, this,
          [this](bool checked) { setFocusPolicy(checked ? Qt::StrongFocus : Qt::ClickFocus); });
}

}  // namespace kalvoro::toolkit
