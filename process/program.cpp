#include "program.h"

#include <cstdio>
#include <cstdlib>

#include "command.h"

void EndProgram() {
  RestoreTerminalForChild();
  std::fflush(nullptr);
  std::exit(0);
}
