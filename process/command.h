// Running one command line through the command interpreter named by COMSPEC.
#pragma once
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"

namespace tambrilo {

// Runs command through the interpreter and waits until it has ended. The error cell
// tells only whether it could be started (101 no COMSPEC that can be used, 87 a line
// refused, else the DOS code of the failure to start); a command that fails is no
// failure of the runner. A termination or hang-up sent to this program while the
// command runs is sent on to the command; once it has ended, the lines set by
// SetCleanUpOnSignal run and the program ends by that signal.
void RunCommand(const Text& command);

// The lines that a signal passed on to a command runs, in order, before the program
// ends by it: the clean-up of what the interrupted lines leave behind (a working copy).
// Empty when there is nothing to clean; they run once, and a signal during them ends
// the program at once.
void SetCleanUpOnSignal(std::vector<Text> lines);

// The environment entry by which a program knows that a dialogue runs it as one of its
// commands. A front end started with it would be the interpreter of another dialogue,
// found through a COMSPEC that names another copy of TAMBRILO.
inline constexpr char kDialogueMark[] = "TAMBRILO_DIALOGUE";
// Whether this program was started by a dialogue's command.
bool RunByDialogue();
// Marks the environment that every command gets: kDialogueMark, and on Windows
// NoDefaultCurrentDirectoryInExePath, so that cmd.exe looks for a program on PATH
// without trying the current folder first.
void MarkCommandEnvironment();

// The file of the current folder that the interpreter would run in place of the kit's
// program, named as the folder holds it; empty when there is none. Only Windows's
// cmd.exe looks in the current folder before PATH (Wine's even with
// NoDefaultCurrentDirectoryInExePath set): there it is a file named program plus an
// extension of PATHEXT, in any letter case, unless the current folder is the kit's
// own, the folder of this program. Elsewhere always empty: doscmd looks in the
// current folder only where PATH names it.
Text PlantedProgram(const Text& program);
// The name among names that is program plus one of the extensions of pathExt (';'
// between them; cmd.exe's ".COM;.EXE;.BAT;.CMD" when empty), in any letter case, the
// first extension first; nullopt when none is.
std::optional<std::string> FindPlanted(const std::vector<std::string>& names, std::string_view program,
                                       std::string_view pathExt);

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
