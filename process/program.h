// The program's one ordinary end.
#pragma once

namespace tambrilo {

// Gives the terminal back and ends the process with exit status 0, whatever failed.
[[noreturn]] void EndProgram();

}  // namespace tambrilo
