#pragma once

#include <QIcon>
#include <QPixmap>

// The 66 x 20 picture in the corner of the main window: a DOS sheet turning into a
// Windows sheet. The pixels of its bottom-left pixel's colour are transparent.
QPixmap bannerPicture();

// The program's 32 x 32 icon in 16 colours.
QIcon programIcon();
