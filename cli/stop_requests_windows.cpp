#include <windows.h>

#include <csignal>
#include <utility>

#include "stop_requests.h"

namespace kalvoro::cli {
namespace {

std::function<void(int)>& Stop() {
  static std::function<void(int)> stop;
  return stop;
}

// Windows calls this on a thread of its own; the stop ends the program and never returns,
// so a closing console waits for the passes to clean up.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  switch (event) {
    case CTRL_C_EVENT:
      Stop()(SIGINT);
      return TRUE;
    case CTRL_BREAK_EVENT:
      Stop()(SIGBREAK);
      return TRUE;
    default:
      Stop()(SIGTERM);
      return TRUE;
  }
}

}  // namespace

void WatchStopRequests(std::function<void(int signal)> stop) {
  Stop() = std::move(stop);
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

}  // namespace kalvoro::cli
