/*
 * Answers the command runner's questions about a POSIX system from the process's own environment
 * and from file identity.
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

bool RunByDialogue() { return std::getenv(kDialogueMark) != nullptr; }

void MarkCommandEnvironment() { setenv(kDialogueMark, "1", 1); }

Text PlantedProgram(const Text&) { return {}; }

bool IsThisProgram(const std::string& path) {
  struct stat named {
  }, self{};
  // stat follows links, so a symbolic link to this program matches too; if either stat fails, the
  // answer is false.
  return stat(path.c_str(), &named) == 0 && stat("/proc/self/exe", &self) == 0 &&
         named.st_dev == self.st_dev && named.st_ino == self.st_ino;
}

}  // namespace tambrilo
