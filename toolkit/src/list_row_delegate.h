#pragma once

#include <QStyledItemDelegate>

namespace kalvoro::toolkit {

// Draws the entries of a list box at a fixed height, each indented by the level that
// `levelRole` holds.
class ListRowDelegate : public QStyledItemDelegate {
 public:
  ListRowDelegate(int rowHeight, QObject* parent);
  ListRowDelegate(int rowHeight, int indentStep, int levelRole, QObject* parent);

  QSize sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const override;
  void paint(QPainter* painter, const QStyleOptionViewItem& option, const QModelIndex& index) const override;

 private:
  int indent(const QModelIndex& index) const;

  int rowHeight_;
  int indentStep_ = 0;
  int levelRole_ = -1;
};

}  // namespace kalvoro::toolkit
