// Running one command line through the command interpreter named by COMSPEC.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "text.h"

namespace tambrilo {

// Runs command through the interpreter and waits until it has ended. The error cell
// tells only whether it could be started (101 no COMSPEC, 87 a line refused, else the
// DOS code of the failure to start); a command that fails is no failure of the runner.
void RunCommand(const Text& command);

// The exit status of the last command run, or -1 when it did not start or was ended by
// a signal.
int LastCommandStatus();

// The longest command line that the interpreter receives whole.
inline constexpr size_t kMaxCommandLength = 122;

// The value of the first environment entry that begins with "COMSPEC=" exactly (with
// ignoreCase, in any letter case, as Windows looks names up: there it is "ComSpec");
// an empty entry ends the search, as does the end of the list.
std::optional<std::string> FindComspec(const char* const* environment, bool ignoreCase = false);

// Whether a command line may be handed on: not longer than kMaxCommandLength, no NUL.
bool CommandFits(const Text& command);

// The arguments the interpreter is started with: {path, "/C", command}, or {path}
// alone for an empty command, which starts it interactively.
std::vector<std::string> InterpreterArguments(const std::string& path, const Text& command);

// Called before every command starts and before the program ends, so that whoever
// changed the terminal's modes can give them back first.
using TerminalHook = void (*)();
void SetTerminalRestoreHook(TerminalHook hook);
void GiveTerminalBack();

}  // namespace tambrilo
