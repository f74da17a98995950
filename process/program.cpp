/*
 * Runs the terminal hook first, then flushes output and exits.
 */
#include "process/program.h"

#include <cstdio>
#include <cstdlib>

#include "process/command.h"

namespace tambrilo {

void EndProgram() {
  GiveTerminalBack();
  std::fflush(nullptr);
  std::exit(0);
}

}  // namespace tambrilo
