#include "interrupt_cleanup.h"

#include <dirent.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <set>
#include <thread>
#include <utility>

namespace kalvoro::cli {
namespace {

constexpr const char* kTemporaryName = "tremol.&&&";

struct RunningPasses {
  std::mutex mutex;
  std::multiset<std::string> folders;
};

// Lives until the process ends, since the waiting thread may still use it during exit.
RunningPasses& Passes() {
  static auto* passes = new RunningPasses;
  return *passes;
}

sigset_t InterruptSignals() {
  sigset_t signals;
  sigemptyset(&signals);
  sigaddset(&signals, SIGINT);
  sigaddset(&signals, SIGTERM);
  sigaddset(&signals, SIGHUP);
  return signals;
}

// True when this process holds `path` open: only then is the temporary file ours, and not
// that of another program converting in the same folder.
bool HeldOpenByUs(const std::string& path) {
  struct stat target {};
  if (lstat(path.c_str(), &target) != 0) return false;
  DIR* descriptors = opendir("/proc/self/fd");
  if (descriptors == nullptr) return false;
  bool held = false;
  while (const dirent* entry = readdir(descriptors)) {
    struct stat open_file {};
    if (entry->d_name[0] != '.' && fstat(std::atoi(entry->d_name), &open_file) == 0 &&
        open_file.st_dev == target.st_dev && open_file.st_ino == target.st_ino) {
      held = true;
    }
  }
  closedir(descriptors);
  return held;
}

[[noreturn]] void WaitForInterrupt(sigset_t signals) {
  int signal_number = 0;
  while (sigwait(&signals, &signal_number) != 0) {
  }
  {
    const std::lock_guard lock(Passes().mutex);
    for (const std::string& folder : Passes().folders) {
      const std::string temporary = folder + "/" + kTemporaryName;
      if (HeldOpenByUs(temporary)) unlink(temporary.c_str());
    }
  }
  std::signal(signal_number, SIG_DFL);
  pthread_sigmask(SIG_UNBLOCK, &signals, nullptr);
  std::raise(signal_number);
  std::_Exit(128 + signal_number);
}

}  // namespace

void StartInterruptCleanup() {
  const sigset_t signals = InterruptSignals();
  pthread_sigmask(SIG_BLOCK, &signals, nullptr);
  std::thread(WaitForInterrupt, signals).detach();
}

PassInFolder::PassInFolder(std::string folder) : folder_(std::move(folder)) {
  const std::lock_guard lock(Passes().mutex);
  Passes().folders.insert(folder_);
}

PassInFolder::~PassInFolder() {
  const std::lock_guard lock(Passes().mutex);
  Passes().folders.erase(Passes().folders.find(folder_));
}

}  // namespace kalvoro::cli
