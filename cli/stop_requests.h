#pragma once

#include <functional>

namespace kalvoro::cli {

// Hands every request to stop the program (a signal, or Ctrl+C and closing the console
// window on Windows) to `stop` on a thread of its own, with the number of the signal that
// the program ends as. Called before any other thread is started.
void WatchStopRequests(std::function<void(int signal)> stop);

}  // namespace kalvoro::cli
