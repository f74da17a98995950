// What the command runner takes from the system it runs on (command_posix.cpp,
// command_win.cpp).
#pragma once
#include <optional>
#include <string>
#include <vector>

namespace tambrilo {

// The interpreter's path from this process's environment, as the system looks it up.
std::optional<std::string> ComspecFromEnvironment();
// The signals the program ignores itself but the interpreter gets at their default.
std::vector<int> InterpreterDefaultSignals();
// Whether path is the file this program was started from (the same file, not the same
// name: device and inode, or the volume and file id).
bool IsThisProgram(const std::string& path);

}  // namespace tambrilo
