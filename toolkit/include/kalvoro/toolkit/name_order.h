#pragma once

#include <QStringList>

namespace kalvoro::toolkit {

// Sorts file and directory names alphabetically as the user's locale orders them,
// ignoring letter case.
void sortNames(QStringList& names);

}  // namespace kalvoro::toolkit
