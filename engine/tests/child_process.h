#pragma once

#include <functional>

namespace kalvoro::testing_support {

// Runs `work` in a forked child process, which ends with exit status 0 when `work` returns
// true and 1 otherwise (an exception included).
class ChildProcess {
 public:
  explicit ChildProcess(const std::function<bool()>& work);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  // Waits for the child to end; true when `work` returned true.
  bool Succeeded();

 private:
  int pid_ = -1;
};

// A one-way signal between two processes, made of a pipe: one side waits until the other
// has given it.
class Signal {
 public:
  Signal();
  ~Signal();
  Signal(const Signal&) = delete;
  Signal& operator=(const Signal&) = delete;

  void Give();
  // False when the signal has not come within a minute, as when the other side died.
  bool Await();

 private:
  int read_end_ = -1;
  int write_end_ = -1;
};

}  // namespace kalvoro::testing_support
