#include "posix_lease.h"

#include <fcntl.h>
#include <signal.h>

#include <array>
#include <atomic>
#include <cerrno>

#include "kalvoro/error.h"

namespace kalvoro {
namespace {

// The descriptors that hold a lease of the engine, each stored plus one (0 is a free slot),
// so that the handler, which may take no lock, tells the engine's lease breaks from others.
constexpr std::size_t kMaxLeases = 1024;
std::array<std::atomic<int>, kMaxLeases> leased{};

// The handler of the lease signal before the engine's: everything that is not a lease break
// of the engine's own goes to it.
struct sigaction previous {};

bool Register(int fd) {
  for (std::atomic<int>& slot : leased) {
    int free = 0;
    if (slot.compare_exchange_strong(free, fd + 1)) return true;
  }
  return false;
}

void Unregister(int fd) {
  for (std::atomic<int>& slot : leased) {
    int held = fd + 1;
    if (slot.compare_exchange_strong(held, 0)) return;
  }
}

bool Registered(int fd) {
  for (const std::atomic<int>& slot : leased) {
    if (slot.load() == fd + 1) return true;
  }
  return false;
}

void PassToPrevious(int signal, siginfo_t* info, void* context) {
  if ((previous.sa_flags & SA_SIGINFO) != 0) {
    if (previous.sa_sigaction != nullptr) previous.sa_sigaction(signal, info, context);
  } else if (previous.sa_handler != SIG_DFL && previous.sa_handler != SIG_IGN) {
    previous.sa_handler(signal);
  }
}

// Gives the lease up as soon as another program asks for the file, so it does not wait.
// Only the kernel sends a signal with a positive code to another process (a lease break
// comes as POLL_MSG); one that another program queued with the same number, or a break of a
// lease that is not the engine's, goes to the handler that was there before, or nowhere.
void OnLeaseSignal(int signal, siginfo_t* info, void* context) {
  const int saved = errno;
  if (info != nullptr && info->si_code == POLL_MSG && Registered(info->si_fd)) {
    fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
  } else {
    PassToPrevious(signal, info, context);
  }
  errno = saved;
}

// Installs the engine's handler once for the whole process, keeping the one it replaces.
bool InstallLeaseHandler() {
  struct sigaction action {};
  action.sa_sigaction = OnLeaseSignal;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  return sigaction(LeaseSignal(), &action, &previous) == 0;
}

}  // namespace

int LeaseSignal() { return SIGRTMIN + 4; }

int TakeReadLease(int fd, bool& held) {
  held = false;
  static const bool handler_installed = InstallLeaseHandler();
  if (!handler_installed || fcntl(fd, F_SETSIG, LeaseSignal()) != 0) return 0;
  // A lease beyond the table is not taken: the pass then checks the drawing as it does
  // where the system gives none.
  if (!Register(fd)) return 0;
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    held = true;
    return 0;
  }
  const int error = errno;
  Unregister(fd);
  if (error == EAGAIN) return win_error::kSharingViolation;
  return 0;
}

bool LeaseBroken(int fd) { return fcntl(fd, F_GETLEASE) != F_RDLCK; }

void ReleaseLease(int fd) {
  fcntl(fd, F_SETLEASE, F_UNLCK);
  Unregister(fd);
}

void ForgetLease(int fd) { Unregister(fd); }

}  // namespace kalvoro
