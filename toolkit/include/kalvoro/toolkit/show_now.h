#pragma once

class QWidget;

namespace kalvoro::toolkit {

// Shows a top-level window in front of the others and waits until the window system
// has put it on screen, so that a long operation that then holds the event loop can
// still paint into it. User input that arrives meanwhile is kept for later.
void showNow(QWidget* window);

}  // namespace kalvoro::toolkit
