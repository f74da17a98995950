/*
 * Each exit gives the terminal back first, then flushes stdio and ends the process.
 */
#include "process/program.h"

#include <cstdio>
#include <cstdlib>

#include "platform/signals.h"
#include "process/command.h"

namespace tambrilo {

void EndProgram() {
  GiveTerminalBack();
  std::fflush(nullptr);
  std::exit(0);
}

void RefuseToStart(const Text& line) {
  GiveTerminalBack();
  std::fflush(stdout);
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(nullptr);
  std::exit(1);
}

void EndBySignal(int sig) {
  GiveTerminalBack();
  // Death by a signal flushes no stdio buffers, so pending output goes out here.
  std::fflush(nullptr);
  platform::EndBySignal(sig);
}

}  // namespace tambrilo
