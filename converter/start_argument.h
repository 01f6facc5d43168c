#pragma once

#include <QByteArray>

// Makes the folder that the program was given, or the folder of the drawing it was given,
// the working directory, and returns the drawing's stored name (empty for a folder, or when
// the folder cannot be entered, which leaves the window on the working directory).
QByteArray EnterStartArgument(const char* argument);
