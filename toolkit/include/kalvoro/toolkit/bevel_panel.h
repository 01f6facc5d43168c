#pragma once

#include <QWidget>

namespace kalvoro::toolkit {

// A panel in the button-face colour with a raised outer and a lowered inner bevel of
// one pixel each; it groups the controls placed on it, radio buttons included.
class BevelPanel : public QWidget {
  Q_OBJECT

 public:
  explicit BevelPanel(QWidget* parent = nullptr);

 protected:
  void paintEvent(QPaintEvent* event) override;
};

}  // namespace kalvoro::toolkit
