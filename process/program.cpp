#include "program.h"

#include <cstdio>
#include <cstdlib>

#include "command.h"

void EndProgram() {
  GiveTerminalBack();
  std::fflush(nullptr);
  std::exit(0);
}
