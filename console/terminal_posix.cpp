#include "console/terminal.h"

#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#include "platform/signals.h"
#include "process/command.h"
#include "process/program.h"

namespace tambrilo {

namespace {

// Taken before main runs: a terminal that is no longer one later has gone away.
const bool inputWasTerminal = isatty(STDIN_FILENO) == 1;
termios userSettings;
bool haveUserSettings = false;
volatile sig_atomic_t keyModeOn = 0;
volatile sig_atomic_t continued = 0;

// The faults of the program's own instructions; the signals that end it otherwise are
// platform::EndingSignals().
constexpr int kFaultSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT, SIGTRAP, SIGSYS};
struct sigaction previous[NSIG];

void SetKeyMode() {
  termios t = userSettings;
  t.c_lflag &= ~(ICANON | ECHO | ISIG | IEXTEN);
  t.c_iflag &= ~(IXON | ICRNL | INLCR | IGNCR);
  t.c_cc[VMIN] = 0;
  t.c_cc[VTIME] = 0;
  // Flagged first, so that a signal arriving in between still restores.
  keyModeOn = 1;
  // TCSANOW keeps keys typed ahead: they are the next keys read.
  if (tcsetattr(STDIN_FILENO, TCSANOW, &t) != 0) keyModeOn = 0;
}

// A signal that ends the program: settings back, then the signal's earlier action.
void OnEndingSignal(int sig) {
  RestoreTerminal();
  sigaction(sig, &previous[sig], nullptr);
  raise(sig);  // delivered once this handler returns
}

// A fault: settings back, then the same instruction faults again under the earlier
// action (a sanitizer's report, or a core dump). One that was sent (kill) has no
// instruction to fault again, so it is raised.
void OnFault(int sig, siginfo_t* info, void*) {
  RestoreTerminal();
  sigaction(sig, &previous[sig], nullptr);
  const bool sent = info == nullptr || info->si_code == SI_USER || info->si_code == SI_QUEUE
#ifdef SI_TKILL
                    || info->si_code == SI_TKILL
#endif
      ;
  if (sig == SIGABRT || sent) raise(sig);
}

void OnStop(int) {
  bool wasOn = keyModeOn;
  RestoreTerminal();
  struct sigaction dfl {}, mine {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  sigaction(SIGTSTP, &dfl, &mine);
  sigset_t stop;
  sigemptyset(&stop);
  sigaddset(&stop, SIGTSTP);
  raise(SIGTSTP);
  sigprocmask(SIG_UNBLOCK, &stop, nullptr);  // stops here until continued
  sigprocmask(SIG_BLOCK, &stop, nullptr);
  sigaction(SIGTSTP, &mine, nullptr);
  if (wasOn) SetKeyMode();
}

// Whether this process's group holds the terminal: only then may it set the modes
// without being stopped for it (SIGTTOU).
bool InForeground() { return tcgetpgrp(STDIN_FILENO) == getpgrp(); }

// Continued after a stop. SIGSTOP comes by no handler of ours, and while the program
// stood still a job-control shell put its own settings back (echo and line editing on),
// so key mode is set again. In the background that waits for the continue that brings
// the program to the front.
void OnContinue(int) {
  const int savedErrno = errno;
  if (InForeground()) {
    if (keyModeOn) SetKeyMode();
    continued = 1;
  }
  errno = savedErrno;
}

void Install(int sig, void (*handler)(int), void (*withInfo)(int, siginfo_t*, void*) = nullptr) {
  struct sigaction now {};
  sigaction(sig, nullptr, &now);
  if (now.sa_handler == SIG_IGN) return;  // started with it ignored: leave it so
  struct sigaction act {};
  if (withInfo) act.sa_sigaction = withInfo;
  else act.sa_handler = handler;
  sigemptyset(&act.sa_mask);
  act.sa_flags = SA_RESTART | (withInfo ? SA_SIGINFO : 0);
  sigaction(sig, &act, &previous[sig]);
}

void InstallHandlers() {
  for (int sig : platform::EndingSignals()) Install(sig, OnEndingSignal);
  for (int sig : kFaultSignals) Install(sig, nullptr, OnFault);
  Install(SIGTSTP, OnStop);
  Install(SIGCONT, OnContinue);
}

}  // namespace

bool InputIsTerminal() { return isatty(STDIN_FILENO) == 1; }

bool TerminalGone() { return inputWasTerminal && !InputIsTerminal(); }

void EnterKeyMode() {
  if (keyModeOn || !InputIsTerminal()) return;
  if (!haveUserSettings) {
    if (tcgetattr(STDIN_FILENO, &userSettings) != 0) return;
    haveUserSettings = true;
    InstallHandlers();
    SetTerminalRestoreHook(GiveUserSettingsBack);
  }
  SetKeyMode();
}

void RestoreTerminal() {
  if (keyModeOn) GiveUserSettingsBack();
}

void GiveUserSettingsBack() {
  keyModeOn = 0;
  if (haveUserSettings) tcsetattr(STDIN_FILENO, TCSANOW, &userSettings);
}

EditKeys UserEditKeys() {
  EditKeys keys;
  if (haveUserSettings) {
    if (userSettings.c_cc[VERASE] != _POSIX_VDISABLE) keys.erase = userSettings.c_cc[VERASE];
    if (userSettings.c_cc[VKILL] != _POSIX_VDISABLE) keys.kill = userSettings.c_cc[VKILL];
  }
  return keys;
}

int TerminalColumns() {
  winsize ws{};
  if (ioctl(STDIN_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

int TerminalRows() {
  winsize ws{};
  for (int fd : {STDIN_FILENO, STDOUT_FILENO})
    if (ioctl(fd, TIOCGWINSZ, &ws) == 0 && ws.ws_row > 0) return ws.ws_row;
  return 24;
}

// The user's settings come back through the command runner's hook, set with key mode.
void InterruptProgram() { EndBySignal(SIGINT); }

void HangUpProgram() { EndBySignal(SIGHUP); }

void SuspendProgram() { raise(SIGTSTP); }

bool TakeContinued() {
  const bool was = continued != 0;
  continued = 0;
  return was;
}

}  // namespace tambrilo
