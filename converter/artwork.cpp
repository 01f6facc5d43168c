/*
 * Draws the program's banner and icon in code instead of loading them from image files. Both start
 * from an image filled with the key colour, paint sheets and arrows on it, and end in
 * vgaPictureKeyedByBottomLeft, which reduces the colours and masks the background. That step reads
 * the key from the bottom-left pixel, so no drawing may cover that corner.
 */
#include "artwork.h"

#include <QBitmap>
#include <QImage>
#include <QPainter>

namespace {

// The sixteen colours of the classic VGA palette.
const QList<QRgb> kVgaColours = {
    qRgb(0, 0, 0),     qRgb(128, 0, 0),   qRgb(0, 128, 0),   qRgb(128, 128, 0),
    qRgb(0, 0, 128),   qRgb(128, 0, 128), qRgb(0, 128, 128), qRgb(192, 192, 192),
    qRgb(128, 128, 128), qRgb(255, 0, 0), qRgb(0, 255, 0),   qRgb(255, 255, 0),
    qRgb(0, 0, 255),   qRgb(255, 0, 255), qRgb(0, 255, 255), qRgb(255, 255, 255)};

const QColor kTransparentKey(255, 0, 255);

// A sheet of paper with a folded corner and a few lines of writing on it.
void drawSheet(QPainter& painter, const QRect& sheet, const QColor& paper, const QColor& writing) {
  // The cut corner and both fold lines use this one size, so they meet.
  const int fold = 4;
  const QPolygon outline({sheet.topLeft(), QPoint(sheet.right() - fold, sheet.top()),
                          QPoint(sheet.right(), sheet.top() + fold), sheet.bottomRight(), sheet.bottomLeft()});
  painter.setPen(Qt::black);
  painter.setBrush(paper);
  painter.drawPolygon(outline);
  painter.drawLine(sheet.right() - fold, sheet.top(), sheet.right() - fold, sheet.top() + fold);
  painter.drawLine(sheet.right() - fold, sheet.top() + fold, sheet.right(), sheet.top() + fold);
  painter.setPen(writing);
  // For the banner's sheets, top 1 and bottom 18, the lines lie at y = 8, 11 and 14; 17 is already
  // too near the edge.
  for (int y = sheet.top() + fold + 3; y < sheet.bottom() - 1; y += 3) {
    painter.drawLine(sheet.left() + 3, y, sheet.right() - 3, y);
  }
}

// A horizontal arrow from `from` to `to` with a two-pixel shaft.
void drawArrow(QPainter& painter, QPoint from, QPoint to, const QColor& colour) {
  const int direction = to.x() > from.x() ? 1 : -1;
  painter.setPen(QPen(colour, 2));
  painter.drawLine(from, to);
  painter.setPen(QPen(colour, 1));
  // The head is built from upright lines going back from the tip, 1, 3, 5 and 7 pixels tall.
  for (int step = 0; step < 4; ++step) {
    const int x = to.x() - direction * step;
    painter.drawLine(x, to.y() - step, x, to.y() + step);
  }
}

// The picture in sixteen colours, with the pixels of its bottom-left pixel's colour left out.
QPixmap vgaPictureKeyedByBottomLeft(const QImage& image) {
  QPixmap picture = QPixmap::fromImage(image.convertToFormat(QImage::Format_Indexed8, kVgaColours));
  // Key and mask come from the image before its colours are reduced, so a colour that the palette
  // shifts cannot change the mask.
  const QRgb key = image.pixel(0, image.height() - 1);
  picture.setMask(QBitmap::fromImage(image.createMaskFromColor(key, Qt::MaskInColor)));
  return picture;
}

}  // namespace

QPixmap bannerPicture() {
  QImage image(66, 20, QImage::Format_RGB32);
  image.fill(kTransparentKey);
  QPainter painter(&image);
  drawSheet(painter, QRect(2, 1, 16, 18), QColor(192, 192, 192), QColor(0, 0, 128));
  drawSheet(painter, QRect(47, 1, 16, 18), Qt::white, QColor(0, 0, 255));
  drawArrow(painter, QPoint(22, 7), QPoint(42, 7), QColor(0, 128, 0));
  drawArrow(painter, QPoint(42, 13), QPoint(22, 13), QColor(128, 0, 0));
  // Painting has to be finished before the image is read.
  painter.end();
  return vgaPictureKeyedByBottomLeft(image);
}

QIcon programIcon() {
  QImage image(32, 32, QImage::Format_RGB32);
  image.fill(kTransparentKey);
  QPainter painter(&image);
  drawSheet(painter, QRect(3, 1, 20, 26), Qt::white, QColor(0, 0, 128));
  // Without a pen the disc has no outline; drawArrow sets its own pen afterwards. The disc covers
  // part of the sheet, and the arrows go on top of it.
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0, 0, 255));
  painter.drawEllipse(QRect(15, 15, 16, 16));
  drawArrow(painter, QPoint(18, 20), QPoint(28, 20), QColor(255, 255, 0));
  drawArrow(painter, QPoint(28, 26), QPoint(18, 26), Qt::white);
  painter.end();
  return QIcon(vgaPictureKeyedByBottomLeft(image));
}
