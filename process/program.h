// The program's one ordinary end.
#pragma once

namespace tambrilo {

// Gives the terminal back and ends the process with exit status 0, whatever failed.
[[noreturn]] void EndProgram();

// Gives the terminal back and ends the program by sig, as if sig had never been
// handled (a break or hang-up at a prompt, a signal passed on to a command).
[[noreturn]] void EndBySignal(int sig);

}  // namespace tambrilo
