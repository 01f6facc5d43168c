#include "kalvoro/toolkit/bevel_panel.h"

#include <QPainter>

namespace kalvoro::toolkit {
namespace {

// Draws a one-pixel frame: `topLeft` along the top and left edges, `bottomRight` along
// the bottom and right ones.
void drawBevel(QPainter& painter, const QRect& rect, const QColor& topLeft, const QColor& bottomRight) {
  painter.setPen(topLeft);
  painter.drawLine(rect.topLeft(), rect.topRight());
  painter.drawLine(rect.topLeft(), rect.bottomLeft());
  painter.setPen(bottomRight);
  painter.drawLine(rect.bottomLeft(), rect.bottomRight());
  painter.drawLine(rect.topRight(), rect.bottomRight());
}

}  // namespace

BevelPanel::BevelPanel(QWidget* parent) : QWidget(parent) {}

void BevelPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const QPalette& colors = palette();
  painter.fillRect(rect(), colors.color(QPalette::Button));
  const QColor light = colors.color(QPalette::Light);
  const QColor shadow = colors.color(QPalette::Dark);
  drawBevel(painter, rect(), light, shadow);
  drawBevel(painter, rect().adjusted(1, 1, -1, -1), shadow, light);
}

}  // namespace kalvoro::toolkit
