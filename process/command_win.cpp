#include <windows.h>

#include "command.h"
#include "error_cell.h"
#include "files.h"
#include "platform/spawn.h"
#include "platform/win32_text.h"

namespace {

int lastStatus = -1;

// The process's environment as UTF-8 "NAME=value" entries, in its own order.
std::vector<std::string> EnvironmentEntries() {
  std::vector<std::string> entries;
  wchar_t* block = GetEnvironmentStringsW();
  if (!block) return entries;
  for (const wchar_t* e = block; *e; e += wcslen(e) + 1) entries.push_back(platform::utf8(e));
  FreeEnvironmentStringsW(block);
  return entries;
}

}  // namespace

int LastCommandStatus() { return lastStatus; }

void RunCommand(const Text& command) {
  ClearErrorCell();
  lastStatus = -1;
  const std::vector<std::string> entries = EnvironmentEntries();
  std::vector<const char*> environment;
  for (const std::string& e : entries) environment.push_back(e.c_str());
  environment.push_back(nullptr);
  auto path = FindComspec(environment.data(), true);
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
  // cmd.exe takes what follows /C as it stands once the quotes around it are gone.
  options.argv = InterpreterArguments(*path, command);

  GiveTerminalBack();

  // A Ctrl-C or Ctrl-Break while the command runs stops the command, not the dialogue.
  const platform::SpawnResult result = platform::spawn_and_wait(options);
  if (result.start_error != 0)
    RecordFailure(PathFailureCode(result.start_error, *path));
  else
    lastStatus = result.status;
}
