// The program's one ordinary end.
#pragma once

// Gives the terminal back and ends the process with exit status 0, whatever failed.
[[noreturn]] void EndProgram();
