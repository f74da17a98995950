// The program's one ordinary end.
#pragma once

#include "text/text.h"

namespace tambrilo {

// Gives the terminal back and ends the process with exit status 0, whatever failed.
[[noreturn]] void EndProgram();

// Ends the program before its dialogue has begun: one line on standard error, exit
// status 1.
[[noreturn]] void RefuseToStart(const Text& line);

// Gives the terminal back and ends the program by sig, as if sig had never been
// handled (a break or hang-up at a prompt, a signal passed on to a command).
[[noreturn]] void EndBySignal(int sig);

}  // namespace tambrilo
