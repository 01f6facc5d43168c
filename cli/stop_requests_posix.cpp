#include <pthread.h>
#include <signal.h>

#include <thread>
#include <utility>

#include "stop_requests.h"

namespace kalvoro::cli {

void WatchStopRequests(std::function<void(int signal)> stop) {
  // Blocked in this thread and every thread started after it, so that only the watcher
  // takes them, at a moment when a pass can clean up.
  sigset_t signals;
  sigemptyset(&signals);
  for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&signals, signal);
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread([stop = std::move(stop), signals] {
    int signal = 0;
    while (sigwait(&signals, &signal) != 0) {
    }
    stop(signal);
  }).detach();
}

}  // namespace kalvoro::cli
