#include "process/command.h"

#include <cstring>
#include <utility>

#include "platform/ascii.h"
#include "platform/signals.h"
#include "platform/spawn.h"
#include "process/command_platform.h"
#include "process/error_cell.h"
#include "process/files.h"
#include "process/program.h"

namespace tambrilo {

namespace {
TerminalHook terminalHook = nullptr;
int lastStatus = -1;
ComspecFault comspecFault = ComspecFault::None;
std::vector<Text> cleanUpOnSignal;

ComspecFault CheckComspec(const std::optional<std::string>& path) {
  if (!path || path->empty()) return ComspecFault::Missing;
  if (!IsFullPath(*path)) return ComspecFault::NotFullPath;
  if (IsThisProgram(*path)) return ComspecFault::ThisProgram;
  return ComspecFault::None;
}
}  // namespace

int LastCommandStatus() { return lastStatus; }

ComspecFault LastComspecFault() { return comspecFault; }

bool IsFullPath(const std::string& path) {
#if defined(_WIN32)
  auto separator = [](char c) { return c == '\\' || c == '/'; };
  if (path.size() >= 2 && separator(path[0]) && separator(path[1])) return true;  // \\server\share
  return path.size() >= 3 && platform::AsciiIsUpper(platform::AsciiUpper(path[0])) && path[1] == ':' &&
         separator(path[2]);
#else
  return !path.empty() && path[0] == '/';
#endif
}

void SetTerminalRestoreHook(TerminalHook hook) { terminalHook = hook; }

void SetCleanUpOnSignal(std::vector<Text> lines) { cleanUpOnSignal = std::move(lines); }

std::optional<std::string> FindPlanted(const std::vector<std::string>& names, std::string_view program,
                                       std::string_view pathExt) {
  if (pathExt.empty()) pathExt = ".COM;.EXE;.BAT;.CMD";
  size_t start = 0;
  while (start <= pathExt.size()) {
    size_t end = pathExt.find(';', start);
    if (end == std::string_view::npos) end = pathExt.size();
    const std::string_view ext = pathExt.substr(start, end - start);
    start = end + 1;
    if (ext.empty()) continue;
    for (const std::string& name : names)
      if (name.size() == program.size() + ext.size() &&
          platform::AsciiIEquals(std::string_view(name).substr(0, program.size()), program) &&
          platform::AsciiIEquals(std::string_view(name).substr(program.size()), ext))
        return name;
  }
  return std::nullopt;
}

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
  const auto path = ComspecFromEnvironment();
  comspecFault = CheckComspec(path);
  if (comspecFault != ComspecFault::None) {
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
  // The command shares this program's process group, so a signal sent to this pid alone
  // would leave it running after the prompt came back.
  const auto passOn = platform::PassedOnSignals();
  options.passOn.assign(passOn.begin(), passOn.end());

  GiveTerminalBack();

  // As system() does: the program ignores the keyboard's interrupt and quit while the
  // child runs (on Windows Ctrl-C and Ctrl-Break), so a Ctrl-C stops the command, not
  // the dialogue.
  const platform::SpawnResult result = platform::SpawnAndWait(options);
  if (result.startError != 0) RecordFailure(PathFailureCode(result.systemError, *path));
  else
    lastStatus = result.status;
  if (result.passedSignal != 0) {
    std::vector<Text> lines;
    lines.swap(cleanUpOnSignal);
    for (const Text& line : lines) RunCommand(line);
    EndBySignal(result.passedSignal);
  }
}

}  // namespace tambrilo
