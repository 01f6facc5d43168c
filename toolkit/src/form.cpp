/*
 * A window of fixed client size, filled with one colour, that can centre itself on the screen with
 * its frame counted in. The frame's margins may be unknown until the window is on screen, so
 * centreOnScreen moves it at once and, if it is still hidden, sets centreWhenExposed_. The show
 * event then installs a filter, which centres it again at the first expose.
 */
#include "kalvoro/toolkit/form.h"

#include <QPainter>
#include <QScreen>
#include <QWindow>

namespace kalvoro::toolkit {

QPoint centredFramePosition(const QRect& available, QSize clientSize, const QMargins& frame) {
  // A client 400 wide with sides of 5 makes a frame of 410, which starts 295 into an area 1000
  // wide.
  const QSize frameSize = clientSize.grownBy(frame);
  return {available.x() + (available.width() - frameSize.width()) / 2,
          available.y() + (available.height() - frameSize.height()) / 2};
}

Form::Form(QSize clientSize, QColor color, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), color_(color) {
  setFixedSize(clientSize);
}

void Form::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), color_);
}

void Form::centreOnScreen() {
  const QMargins frame = windowHandle() != nullptr ? windowHandle()->frameMargins() : QMargins();
  move(centredFramePosition(screen()->availableGeometry(), size(), frame));
  centreWhenExposed_ = !isVisible();
}

bool Form::event(QEvent* event) {
  if (event->type() == QEvent::Show && centreWhenExposed_ && windowHandle() != nullptr) {
    windowHandle()->installEventFilter(this);
  }
  return QWidget::event(event);
}

bool Form::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::Expose && watched == windowHandle() && windowHandle()->isExposed()) {
    // Later exposes must not pull back a window that the user has moved.
    windowHandle()->removeEventFilter(this);
    centreWhenExposed_ = false;
    move(centredFramePosition(screen()->availableGeometry(), size(), windowHandle()->frameMargins()));
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace kalvoro::toolkit
