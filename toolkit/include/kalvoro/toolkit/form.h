#pragma once

#include <QColor>
#include <QMargins>
#include <QPoint>
#include <QRect>
#include <QWidget>

namespace kalvoro::toolkit {

// Where the frame of a window of `clientSize` with the frame `frame` goes so that the
// whole window, frame and caption included, sits in the middle of `available`.
QPoint centredFramePosition(const QRect& available, QSize clientSize, const QMargins& frame);

// A top-level window of fixed client size, painted in a colour of its own that its
// controls do not inherit.
class Form : public QWidget {
  Q_OBJECT

 public:
  Form(QSize clientSize, QColor color, QWidget* parent = nullptr, Qt::WindowFlags flags = Qt::Window);

  QColor color() const { return color_; }

  // Centres the window on its screen by its frame. The window manager tells the frame's
  // size only once the window is on the screen, so it is centred again then.
  void centreOnScreen();

 protected:
  void paintEvent(QPaintEvent* event) override;
  bool event(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  QColor color_;
  bool centreWhenExposed_ = false;
};

}  // namespace kalvoro::toolkit
