/*
 * Sorts names by the locale's collation, ignoring case; names that compare equal keep their order.
 */
#include "kalvoro/toolkit/name_order.h"

#include <QCollator>

#include <algorithm>

namespace kalvoro::toolkit {

void sortNames(QStringList& names) {
  QCollator collator;
  collator.setCaseSensitivity(Qt::CaseInsensitive);
  std::stable_sort(names.begin(), names.end(), collator);
}

}  // namespace kalvoro::toolkit
