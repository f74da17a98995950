// Running one command line through the command interpreter named by COMSPEC.
#pragma once
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"

namespace tambrilo {

// Runs command through the interpreter and waits until it has ended. The error cell
// tells only whether it could be started (101 no COMSPEC that can be used, 87 a line
// refused, else the DOS code of the failure to start); a command that fails is no
// failure of the runner. A termination or hang-up sent to this program while the
// command runs is sent on to the command; once it has ended, the program ends by
// that signal.
void RunCommand(const Text& command);

// Why the last RunCommand found no COMSPEC it could use (error cell 101): none set (or
// an empty one), one that is not a full path (it would name a file of whatever folder
// the user is in), or one that names this program (which would start itself again
// for every command line, without end).
enum class ComspecFault { None, Missing, NotFullPath, ThisProgram };
ComspecFault LastComspecFault();

// Whether path names a file from the root rather than from the current folder: "/..."
// on POSIX; a drive with its root ("C:\...", "C:/...") or a UNC name on Windows.
bool IsFullPath(const std::string& path);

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
