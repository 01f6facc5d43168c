/*
 * Runs a program in a child process with its standard streams on files, waits for it and reduces
 * its end to one number.
 */
#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "run_program.h"

namespace kalvoro::testing_support {
namespace {

// In the child: puts `path` on the descriptor `target`, or ends the child.
void Redirect(const std::string& path, int flags, int target) {
  const int fd = open(path.c_str(), flags, 0644);
  if (fd < 0 || dup2(fd, target) < 0) _exit(127);
  close(fd);
}

}  // namespace

int RunProgram(const std::string& program, const std::vector<std::string>& arguments,
               const std::string& directory, const Redirections& redirections) {
  // Built before the fork, and pointing into the caller's strings, which outlive the call; execv
  // needs the closing null.
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
  argv.push_back(nullptr);
  const pid_t pid = fork();
  if (pid < 0) throw std::runtime_error("fork failed");
  if (pid == 0) {
    // This comes first because the redirection paths, and a relative program path, are resolved
    // from the new folder.
    if (chdir(directory.c_str()) != 0) _exit(127);
    Redirect(redirections.input, O_RDONLY, STDIN_FILENO);
    Redirect(redirections.output, O_WRONLY | O_CREAT | O_TRUNC, STDOUT_FILENO);
    Redirect(redirections.error, O_WRONLY | O_CREAT | O_TRUNC, STDERR_FILENO);
    execv(program.c_str(), argv.data());
    _exit(127);
  }
  int status = 0;
  // A child killed by a signal gives -1, while a failed setup or execv shows as status 127.
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

}  // namespace kalvoro::testing_support
