#pragma once

#include <QImage>
#include <QWidget>

namespace kalvoro::toolkit {

// A horizontal bar gauge with its percentage written over the bar. Setting a value that
// changes the shown percentage repaints the gauge on screen at once, so it stays current
// while a long operation holds the event loop.
class Gauge : public QWidget {
  Q_OBJECT

 public:
  explicit Gauge(QWidget* parent = nullptr);

  int minValue() const { return minValue_; }
  int maxValue() const { return maxValue_; }
  int progress() const { return progress_; }

  // Any value is accepted and clamped to minValue()..maxValue().
  void setProgress(int value);

  // The whole percentage that the gauge shows for its current progress.
  int percentDone() const;

  // The gauge as it is drawn: frame, background, filled part and percentage text.
  QImage composeImage() const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  int minValue_ = 0;
  int maxValue_ = 100;
  int progress_ = 0;
};

}  // namespace kalvoro::toolkit
