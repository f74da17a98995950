/*
 * Answers the command runner's questions on POSIX: which interpreter the environment names, which
 * signals get special treatment, whether a path is this very program, and how to end by a signal.
 */
#include <sys/stat.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "process/command.h"
#include "process/command_platform.h"
#include "process/program.h"

extern char** environ;

namespace tambrilo {

std::optional<std::string> ComspecFromEnvironment() { return FindComspec(environ); }

std::vector<int> InterpreterDefaultSignals() { return {SIGPIPE}; }

std::vector<int> InterpreterPassOnSignals() { return {SIGTERM, SIGHUP}; }

bool IsThisProgram(const std::string& path) {
  struct stat named {
  }, self{};
  // stat follows links, so a link to this program matches too; if either stat fails, the answer is
  // false.
  return stat(path.c_str(), &named) == 0 && stat("/proc/self/exe", &self) == 0 &&
         named.st_dev == self.st_dev && named.st_ino == self.st_ino;
}

void EndBySignal(int sig) {
  GiveTerminalBack();
  std::fflush(nullptr);
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  // While sig is blocked, raise would only leave it pending and control would fall through to
  // _Exit.
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  std::_Exit(128 + sig);  // only if the signal could not end the process
}

}  // namespace tambrilo
