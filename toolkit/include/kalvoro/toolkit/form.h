#pragma once

#include <QColor>
#include <QWidget>

namespace kalvoro::toolkit {

// A top-level window of fixed client size, painted in a colour of its own that its
// controls do not inherit.
class Form : public QWidget {
  Q_OBJECT

 public:
  Form(QSize clientSize, QColor color, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);

  QColor color() const { return color_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QColor color_;
};

}  // namespace kalvoro::toolkit
