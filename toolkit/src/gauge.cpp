#include "kalvoro/toolkit/gauge.h"

#include <QPainter>

#include <algorithm>

namespace kalvoro::toolkit {
namespace {

const QColor kFrameColor = Qt::black;
const QColor kBackColor = Qt::white;
const QColor kForeColor = QColor(0, 0, 255);

}  // namespace

Gauge::Gauge(QWidget* parent) : QWidget(parent) {
  // The gauge covers its whole rectangle itself; nothing behind it needs painting.
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void Gauge::setProgress(int value) {
  const int clamped = std::clamp(value, minValue_, maxValue_);
  if (clamped == progress_) {
    return;
  }
  const int shownBefore = percentDone();
  progress_ = clamped;
  if (percentDone() != shownBefore) {
    repaint();
  }
}

int Gauge::percentDone() const {
  if (maxValue_ == minValue_) {
    return 0;
  }
  return static_cast<int>(static_cast<long long>(progress_ - minValue_) * 100 / (maxValue_ - minValue_));
}

QImage Gauge::composeImage() const {
  const qreal scale = devicePixelRatioF();
  QImage image((QSizeF(size()) * scale).toSize(), QImage::Format_RGB32);
  image.setDevicePixelRatio(scale);
  QPainter painter(&image);
  const QRect inner = rect().adjusted(1, 1, -1, -1);
  painter.fillRect(rect(), kFrameColor);
  painter.fillRect(inner, kBackColor);

  const int percent = percentDone();
  const int fillEnd = (width() - 1) * percent / 100;
  if (fillEnd > inner.left()) {
    painter.fillRect(QRect(inner.left(), inner.top(), fillEnd - inner.left(), inner.height()), kForeColor);
  }

  // Exclusive-or with white inverts whatever lies beneath; antialiasing would smear that.
  QFont textFont = font();
  textFont.setStyleStrategy(QFont::NoAntialias);
  painter.setFont(textFont);
  painter.setPen(Qt::white);
  painter.setClipRect(inner);
  painter.setCompositionMode(QPainter::RasterOp_SourceXorDestination);
  painter.drawText(inner, Qt::AlignCenter, QString::asprintf("%d%%", percent));
  return image;
}

void Gauge::paintEvent(QPaintEvent*) {
  // Composed off screen and copied in one piece, so that a repaint does not flicker.
  QPainter painter(this);
  painter.drawImage(0, 0, composeImage());
}

}  // namespace kalvoro::toolkit
