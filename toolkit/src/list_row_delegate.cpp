/*
 * Gives list rows one height and shifts them to the right by their level. The size hint and the
 * painting use the same indent, so the reported width has room for the shifted text.
 */
#include "list_row_delegate.h"

namespace kalvoro::toolkit {

ListRowDelegate::ListRowDelegate(int rowHeight, QObject* parent)
    : QStyledItemDelegate(parent), rowHeight_(rowHeight) {}

ListRowDelegate::ListRowDelegate(int rowHeight, int indentStep, int levelRole, QObject* parent)
    : QStyledItemDelegate(parent), rowHeight_(rowHeight), indentStep_(indentStep), levelRole_(levelRole) {}

int ListRowDelegate::indent(const QModelIndex& index) const {
  // A negative role, the default, means no indent. Otherwise level 2 with a step of 10 gives 20,
  // and a row without a level counts as 0.
  return levelRole_ < 0 ? 0 : indentStep_ * index.data(levelRole_).toInt();
}

QSize ListRowDelegate::sizeHint(const QStyleOptionViewItem& option, const QModelIndex& index) const {
  return {QStyledItemDelegate::sizeHint(option, index).width() + indent(index), rowHeight_};
}

void ListRowDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const {
  QStyleOptionViewItem indented = option;
  indented.rect.setLeft(option.rect.left() + indent(index));
  QStyledItemDelegate::paint(painter, indented, index);
}

}  // namespace kalvoro::toolkit
