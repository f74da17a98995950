#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <utility>

extern char** environ;

namespace tambrilo::platform {
namespace {

// A posix_spawn attribute or file-action object, destroyed with its owner; Error() is
// what its init returned.
template <typename T, int (*Init)(T*), int (*Destroy)(T*)>
class SpawnObject {
 public:
  SpawnObject() : error_(Init(&object_)) {}
  ~SpawnObject() {
    if (error_ == 0) Destroy(&object_);
  }
  SpawnObject(const SpawnObject&) = delete;
  SpawnObject& operator=(const SpawnObject&) = delete;
  int Error() const { return error_; }
  T* Get() { return &object_; }

 private:
  T object_;
  int error_;
};

using SpawnAttributes = SpawnObject<posix_spawnattr_t, posix_spawnattr_init, posix_spawnattr_destroy>;
using FileActions =
    SpawnObject<posix_spawn_file_actions_t, posix_spawn_file_actions_init, posix_spawn_file_actions_destroy>;

// Ignores SIGINT and SIGQUIT and blocks SIGCHLD for the lifetime of the object.
class WaitGuard {
 public:
  explicit WaitGuard(bool ignoreBreaks) : ignoring_(ignoreBreaks) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (ignoring_) {
      sigaction(SIGINT, &ignore, &oldInt_);
      sigaction(SIGQUIT, &ignore, &oldQuit_);
    } else {
      sigaction(SIGINT, nullptr, &oldInt_);
      sigaction(SIGQUIT, nullptr, &oldQuit_);
    }
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &oldMask_);
  }
  ~WaitGuard() {
    if (ignoring_) {
      sigaction(SIGINT, &oldInt_, nullptr);
      sigaction(SIGQUIT, &oldQuit_, nullptr);
    }
    sigprocmask(SIG_SETMASK, &oldMask_, nullptr);
  }
  WaitGuard(const WaitGuard&) = delete;
  WaitGuard& operator=(const WaitGuard&) = delete;
  // The disposition the caller had before the guard changed it.
  bool WasIgnored(int sig) const {
    if (sig == SIGINT) return oldInt_.sa_handler == SIG_IGN;
    if (sig == SIGQUIT) return oldQuit_.sa_handler == SIG_IGN;
    struct sigaction now {};
    return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
  }
  const sigset_t& OldMask() const { return oldMask_; }

 private:
  bool ignoring_;
  struct sigaction oldInt_ {
  }, oldQuit_{};
  sigset_t oldMask_;
};

// The program being waited for, and the first signal that was sent on to it; a signal
// that comes before the program has a pid is sent as soon as it has one.
volatile sig_atomic_t waitedPid = 0;
volatile sig_atomic_t passedSignal = 0;

void PassOn(int sig) {
  if (passedSignal == 0) passedSignal = sig;
  if (waitedPid > 0) kill(static_cast<pid_t>(waitedPid), sig);
}

// Sends the signals of passOn on to the program while the object lives, each only when
// the caller does not ignore it (a HUP ignored under nohup stays ignored all through).
class PassOnGuard {
 public:
  explicit PassOnGuard(const std::vector<int>& signals) {
    waitedPid = 0;
    passedSignal = 0;
    struct sigaction act {};
    act.sa_handler = PassOn;
    sigemptyset(&act.sa_mask);
    for (int sig : signals) sigaddset(&act.sa_mask, sig);
    act.sa_flags = SA_RESTART;
    sigemptyset(&handled_);
    for (int sig : signals) {
      struct sigaction now {};
      if (sig <= 0 || sig >= NSIG || sigaction(sig, nullptr, &now) != 0 || now.sa_handler == SIG_IGN)
        continue;
      if (sigaction(sig, &act, &now) != 0) continue;
      saved_.push_back({sig, now});
      sigaddset(&handled_, sig);
    }
  }
  ~PassOnGuard() {
    for (const auto& [sig, old] : saved_) sigaction(sig, &old, nullptr);
    waitedPid = 0;
  }
  PassOnGuard(const PassOnGuard&) = delete;
  PassOnGuard& operator=(const PassOnGuard&) = delete;
  // Records the program's pid, then sends it what came before it had one.
  void Started(pid_t pid) {
    sigset_t old;
    sigprocmask(SIG_BLOCK, &handled_, &old);  // so that none is sent twice
    waitedPid = pid;
    if (passedSignal != 0) kill(pid, passedSignal);
    sigprocmask(SIG_SETMASK, &old, nullptr);
  }

 private:
  std::vector<std::pair<int, struct sigaction>> saved_;
  sigset_t handled_;
};

int Configure(SpawnAttributes& attr, const WaitGuard& guard, const SpawnOptions& o) {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    bool reset = !guard.WasIgnored(sig);
    for (int r : o.resetSignals) reset = reset || r == sig;
    if (reset) sigaddset(&defaults, sig);
  }
  if (int e = posix_spawnattr_setsigdefault(attr.Get(), &defaults)) return e;
  if (int e = posix_spawnattr_setsigmask(attr.Get(), &guard.OldMask())) return e;
  return posix_spawnattr_setflags(attr.Get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

int Configure(FileActions& fa, const SpawnOptions& o) {
  if (!o.directory.empty())
    if (int e = posix_spawn_file_actions_addchdir_np(fa.Get(), o.directory.c_str())) return e;
  if (!o.input.empty())
    if (int e = posix_spawn_file_actions_addopen(fa.Get(), 0, o.input.c_str(), O_RDONLY, 0)) return e;
  if (!o.output.empty())
    if (int e = posix_spawn_file_actions_addopen(fa.Get(), 1, o.output.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                                 0644))
      return e;
  if (!o.error.empty())
    if (int e = posix_spawn_file_actions_addopen(fa.Get(), 2, o.error.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                                 0644))
      return e;
  if (o.errorToOutput)
    if (int e = posix_spawn_file_actions_adddup2(fa.Get(), 1, 2)) return e;
  return 0;
}

}  // namespace

SpawnResult SpawnAndWait(const SpawnOptions& options) {
  SpawnResult result;
  if (options.argv.empty()) {
    result.startError = result.systemError = EINVAL;
    return result;
  }
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  WaitGuard guard(!options.keepBreaks);
  PassOnGuard passOn(options.passOn);
  SpawnAttributes attr;
  FileActions actions;
  int err = attr.Error() ? attr.Error() : actions.Error();
  if (err == 0) err = Configure(attr, guard, options);
  if (err == 0) err = Configure(actions, options);
  pid_t pid = 0;
  if (err == 0)
    err = posix_spawn(&pid, options.program.empty() ? argv[0] : options.program.c_str(), actions.Get(),
                      attr.Get(), argv.data(), options.environment ? options.environment : environ);
  if (err != 0) {
    result.startError = result.systemError = err;
    return result;
  }
  passOn.Started(pid);
  int status = 0;
  pid_t w;
  do w = waitpid(pid, &status, 0);
  while (w < 0 && errno == EINTR);
  if (w == pid) {
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  }
  result.passedSignal = passedSignal;
  return result;
}

}  // namespace tambrilo::platform
