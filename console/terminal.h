// The one owner of the terminal's modes. The console switches the terminal to key mode
// (no echo, no line buffering, no signal keys) when it first reads a key, and gives the
// user's own settings back before every command, at the end, and on every signal that
// ends or stops the program.
#pragma once
#include "console/line_edit.h"

namespace tambrilo {

// Whether the standard input is a terminal.
bool InputIsTerminal();
// Whether the standard input was a terminal when the program started and is none now:
// the terminal has hung up.
bool TerminalGone();
// Puts the terminal in key mode, saving the user's settings the first time.
void EnterKeyMode();
// Gives the user's settings back; does nothing when key mode is not on, so that a
// signal never changes what a running command has set.
void RestoreTerminal();
// Gives the settings saved at the start back whatever the terminal holds now: before
// every command and at the end, so that a command that left the terminal raw (CAPSOFF
// the last) changes nothing for the next one or for the user.
void GiveUserSettingsBack();
// The user's erase and kill characters.
EditKeys UserEditKeys();
// Screen columns of the terminal, 80 when unknown.
int TerminalColumns();
// Screen rows of the terminal, 24 when unknown.
int TerminalRows();
// Ends the program as the keyboard's interrupt does: terminal restored, then SIGINT.
[[noreturn]] void InterruptProgram();
// Ends the program as a hang-up does, also when SIGHUP is ignored or never sent (no
// controlling terminal): the terminal has gone, so nothing half typed is acted on.
[[noreturn]] void HangUpProgram();
// Stops the program as the keyboard's suspend does; returns once it is continued.
void SuspendProgram();
// Whether the program has been continued after a stop (at the front of the terminal)
// since the last call: a prompt on the screen is then to be drawn again.
bool TakeContinued();

}  // namespace tambrilo
