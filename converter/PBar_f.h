#pragma once

#include "kalvoro/toolkit/bevel_panel.h"
#include "kalvoro/toolkit/form.h"
#include "kalvoro/toolkit/gauge.h"

// The small modeless window that names the file being converted and shows how much of
// it is done.
class TPBarForm : public kalvoro::toolkit::Form {
  Q_OBJECT

 public:
  // Where the window's top-left corner goes whenever it is shown.
  static constexpr QPoint kScreenPosition{200, 112};

  explicit TPBarForm(QWidget* owner = nullptr);

  // Places the window at its screen position and shows it in front of the others, on
  // screen before this returns.
  void showInFront();

  kalvoro::toolkit::BevelPanel* Panel1;
  kalvoro::toolkit::Gauge* Gauge1;
};
