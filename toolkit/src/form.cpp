#include "kalvoro/toolkit/form.h"

#include <QPainter>

namespace kalvoro::toolkit {

Form::Form(QSize clientSize, QColor color, QWidget* parent, Qt::WindowFlags flags)
    : QWidget(parent, flags), color_(color) {
  setFixedSize(clientSize);
}

void Form::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), color_);
}

}  // namespace kalvoro::toolkit
