/*
 * Forks child processes for tests and lets two processes wait for each other through a pipe. A
 * Signal has to be made before the fork, so that both sides hold the same pipe.
 */
#include "child_process.h"

#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

namespace kalvoro::testing_support {

ChildProcess::ChildProcess(const std::function<bool()>& work) {
  pid_ = fork();
  if (pid_ < 0) throw std::runtime_error("fork failed");
  if (pid_ == 0) {
    bool succeeded = false;
    try {
      succeeded = work();
    } catch (...) {
      succeeded = false;
    }
    // Ends the child here, without running the exit handlers it inherited or returning into the
    // parent's test code.
    _exit(succeeded ? 0 : 1);
  }
}

ChildProcess::~ChildProcess() {
  if (pid_ > 0) Succeeded();
}

bool ChildProcess::Succeeded() {
  int status = 0;
  const int pid = pid_;
  // Cleared before the wait, so that the child is reaped once: a second call gives false, and the
  // destructor then has nothing to wait for.
  pid_ = -1;
  return pid > 0 && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

Signal::Signal() {
  int ends[2];
  if (pipe(ends) != 0) throw std::runtime_error("pipe failed");
  read_end_ = ends[0];
  write_end_ = ends[1];
}

Signal::~Signal() {
  close(read_end_);
  close(write_end_);
}

void Signal::Give() {
  const char byte = 1;
  if (write(write_end_, &byte, 1) != 1) throw std::runtime_error("cannot signal");
}

bool Signal::Await() {
  constexpr int kPatienceMilliseconds = 60'000;
  pollfd ready{read_end_, POLLIN, 0};
  // Both processes keep both ends open, so a dead partner causes no end of file; only the time
  // limit ends the wait.
  if (poll(&ready, 1, kPatienceMilliseconds) != 1) return false;
  char byte = 0;
  return read(read_end_, &byte, 1) == 1;
}

}  // namespace kalvoro::testing_support
