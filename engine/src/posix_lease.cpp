#include "posix_lease.h"

#include <fcntl.h>
#include <signal.h>

#include <cerrno>

#include "kalvoro/error.h"

namespace kalvoro {
namespace {

// The signal that tells of a broken lease; a real-time one, so that it carries the descriptor.
int LeaseSignal() { return SIGRTMIN + 4; }

// Gives the lease up as soon as another program asks for the file, so it does not wait.
void OnLeaseBreak(int, siginfo_t* info, void*) {
  const int saved = errno;
  fcntl(info->si_fd, F_SETLEASE, F_UNLCK);
  errno = saved;
}

bool InstallLeaseHandler() {
  struct sigaction action {};
  action.sa_sigaction = OnLeaseBreak;
  action.sa_flags = SA_SIGINFO | SA_RESTART;
  sigemptyset(&action.sa_mask);
  return sigaction(LeaseSignal(), &action, nullptr) == 0;
}

}  // namespace

int TakeReadLease(int fd, bool& held) {
  held = false;
  static const bool handler_installed = InstallLeaseHandler();
  if (!handler_installed || fcntl(fd, F_SETSIG, LeaseSignal()) != 0) return 0;
  if (fcntl(fd, F_SETLEASE, F_RDLCK) == 0) {
    held = true;
    return 0;
  }
  if (errno == EAGAIN) return win_error::kSharingViolation;
  return 0;
}

bool LeaseBroken(int fd) { return fcntl(fd, F_GETLEASE) != F_RDLCK; }

void ReleaseLease(int fd) { fcntl(fd, F_SETLEASE, F_UNLCK); }

}  // namespace kalvoro
