/*
 * Lays out the progress window, a gauge on a panel, and moves it to one fixed screen position each
 * time it is shown. Panel1 is created first, because it is the gauge's parent.
 */
#include "PBar_f.h"

#include "kalvoro/toolkit/show_now.h"

TPBarForm::TPBarForm(QWidget* owner)
    : Form(QSize(328, 57), QColor(128, 128, 128), owner,
           Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint),
      Panel1(new kalvoro::toolkit::BevelPanel(this)),
      Gauge1(new kalvoro::toolkit::Gauge(Panel1)) {
  setObjectName(QStringLiteral("PBarForm"));
  Panel1->setObjectName(QStringLiteral("Panel1"));
  Panel1->setGeometry(8, 8, 313, 41);
  Gauge1->setObjectName(QStringLiteral("Gauge1"));
  Gauge1->setGeometry(8, 8, 297, 25);
}

void TPBarForm::showInFront() {
  move(kScreenPosition);
  kalvoro::toolkit::showNow(this);
}
