#include "command.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstring>

#include "error_cell.h"
#include "files.h"

extern char** environ;

namespace {
TerminalHook terminalHook = nullptr;
int lastStatus = -1;
}

int LastCommandStatus() { return lastStatus; }

void SetTerminalRestoreHook(TerminalHook hook) { terminalHook = hook; }

void GiveTerminalBack() {
  if (terminalHook) terminalHook();
}

std::optional<std::string> FindComspec(const char* const* environment) {
  static constexpr char kName[] = "COMSPEC=";
  for (const char* const* entry = environment; entry && *entry; ++entry) {
    if (**entry == '\0') break;
    if (std::strncmp(*entry, kName, sizeof kName - 1) == 0) return std::string(*entry + sizeof kName - 1);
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
  std::vector<std::string> args = InterpreterArguments(*path, command);
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  GiveTerminalBack();

  // As system() does: the program ignores the keyboard's interrupt and quit while the
  // child runs, so a Ctrl-C stops the command, not the dialogue; SIGCHLD stays blocked
  // so that nothing else reaps the child.
  struct sigaction ignore {}, oldInt {}, oldQuit {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  sigaction(SIGINT, &ignore, &oldInt);
  sigaction(SIGQUIT, &ignore, &oldQuit);
  sigset_t chld, oldMask;
  sigemptyset(&chld);
  sigaddset(&chld, SIGCHLD);
  sigprocmask(SIG_BLOCK, &chld, &oldMask);

  // The child starts with every signal at its default and nothing blocked.
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  sigset_t all, none;
  sigfillset(&all);
  sigemptyset(&none);
  posix_spawnattr_setsigdefault(&attr, &all);
  posix_spawnattr_setsigmask(&attr, &none);
  posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

  pid_t pid;
  int err = posix_spawn(&pid, argv[0], nullptr, &attr, argv.data(), environ);
  posix_spawnattr_destroy(&attr);
  if (err != 0) {
    RecordFailure(PathFailureCode(err, *path));
  } else {
    int status;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFEXITED(status)) lastStatus = WEXITSTATUS(status);
  }

  sigaction(SIGINT, &oldInt, nullptr);
  sigaction(SIGQUIT, &oldQuit, nullptr);
  sigprocmask(SIG_SETMASK, &oldMask, nullptr);
}
