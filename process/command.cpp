#include "command.h"

#include <cstring>

#include "command_platform.h"
#include "error_cell.h"
#include "files.h"
#include "platform/ascii.h"
#include "platform/spawn.h"

namespace tambrilo {

namespace {
TerminalHook terminalHook = nullptr;
int lastStatus = -1;
}  // namespace

int LastCommandStatus() { return lastStatus; }

void SetTerminalRestoreHook(TerminalHook hook) { terminalHook = hook; }

void GiveTerminalBack() {
  if (terminalHook) terminalHook();
}

std::optional<std::string> FindComspec(const char* const* environment, bool ignoreCase) {
  static constexpr char kName[] = "COMSPEC=";
  constexpr size_t kLength = sizeof kName - 1;
  for (const char* const* entry = environment; entry && *entry; ++entry) {
    if (**entry == '\0') break;
    const bool match = ignoreCase ? std::strlen(*entry) >= kLength &&
                                        platform::AsciiIEquals(std::string_view(*entry, kLength), kName)
                                  : std::strncmp(*entry, kName, kLength) == 0;
    if (match) return std::string(*entry + kLength);
  }
  return std::nullopt;
}

bool CommandFits(const Text& command) {
  return command.size() <= kMaxCommandLength && command.find('\0') == Text::npos;
}

std::vector<std::string> InterpreterArguments(const std::string& path, const Text& command) {
  if (command.empty()) return {path};
  return {path, "/C", command};
}

void RunCommand(const Text& command) {
  ClearErrorCell();
  lastStatus = -1;
  auto path = ComspecFromEnvironment();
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
  // (cmd.exe takes what follows /C as it stands once the quotes around it are gone.)
  options.resetSignals = InterpreterDefaultSignals();

  GiveTerminalBack();

  // As system() does: the program ignores the keyboard's interrupt and quit while the
  // child runs (on Windows Ctrl-C and Ctrl-Break), so a Ctrl-C stops the command, not
  // the dialogue.
  const platform::SpawnResult result = platform::SpawnAndWait(options);
  if (result.startError != 0) RecordFailure(PathFailureCode(result.systemError, *path));
  else
    lastStatus = result.status;
}

}  // namespace tambrilo
