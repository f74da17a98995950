#include "command.h"

#include <csignal>

#include "error_cell.h"
#include "files.h"
#include "platform/spawn.h"

extern char** environ;

namespace {
int lastStatus = -1;
}

int LastCommandStatus() { return lastStatus; }

void RunCommand(const Text& command) {
  ClearErrorCell();
  lastStatus = -1;
  auto path = FindComspec(environ);
  if (!path) {
    RecordFailure(kCodeNoComspec);
    return;
  }
  // A cut line could name another file ("DEL SONG.ROL" cut to "DEL SONG"), so a line
  // that does not fit is refused whole rather than shortened.
  if (!CommandFits(command)) {
    RecordFailure(kCodeInvalidParameter);
    return;
  }
  platform::SpawnOptions options;
  options.argv = InterpreterArguments(*path, command);
  // The program ignores SIGPIPE itself; the interpreter gets it back at its default.
  options.reset_signals = {SIGPIPE};

  GiveTerminalBack();

  // As system() does: the program ignores the keyboard's interrupt and quit while the
  // child runs, so a Ctrl-C stops the command, not the dialogue.
  const platform::SpawnResult result = platform::spawn_and_wait(options);
  if (result.start_error != 0)
    RecordFailure(PathFailureCode(result.start_error, *path));
  else
    lastStatus = result.status;
}
