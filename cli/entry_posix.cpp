#include <signal.h>

#include "command_line.h"

// The arguments of a POSIX system are the bytes of the names, UTF-8 on every current one.
int main(int argc, char** argv) {
  // A reader of the reports that goes away (`| head -1`) must not kill a pass halfway and
  // leave its working files: a write to a closed pipe fails with EPIPE instead, like any
  // other failed write, and the batch goes on.
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGPIPE, &ignore, nullptr);
  return kalvoro::cli::RunCommandLine(argc, argv);
}
