#include "platform/spawn.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>

extern char** environ;

namespace platform {
namespace {

// A posix_spawn attribute or file-action object, destroyed with its owner; error() is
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
  int error() const { return error_; }
  T* get() { return &object_; }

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
  explicit WaitGuard(bool ignore_breaks) : ignoring_(ignore_breaks) {
    struct sigaction ignore {};
    ignore.sa_handler = SIG_IGN;
    sigemptyset(&ignore.sa_mask);
    if (ignoring_) {
      sigaction(SIGINT, &ignore, &old_int_);
      sigaction(SIGQUIT, &ignore, &old_quit_);
    } else {
      sigaction(SIGINT, nullptr, &old_int_);
      sigaction(SIGQUIT, nullptr, &old_quit_);
    }
    sigset_t chld;
    sigemptyset(&chld);
    sigaddset(&chld, SIGCHLD);
    sigprocmask(SIG_BLOCK, &chld, &old_mask_);
  }
  ~WaitGuard() {
    if (ignoring_) {
      sigaction(SIGINT, &old_int_, nullptr);
      sigaction(SIGQUIT, &old_quit_, nullptr);
    }
    sigprocmask(SIG_SETMASK, &old_mask_, nullptr);
  }
  WaitGuard(const WaitGuard&) = delete;
  WaitGuard& operator=(const WaitGuard&) = delete;
  // The disposition the caller had before the guard changed it.
  bool was_ignored(int sig) const {
    if (sig == SIGINT) return old_int_.sa_handler == SIG_IGN;
    if (sig == SIGQUIT) return old_quit_.sa_handler == SIG_IGN;
    struct sigaction now {};
    return sigaction(sig, nullptr, &now) == 0 && now.sa_handler == SIG_IGN;
  }
  const sigset_t& old_mask() const { return old_mask_; }

 private:
  bool ignoring_;
  struct sigaction old_int_ {}, old_quit_ {};
  sigset_t old_mask_;
};

int configure(SpawnAttributes& attr, const WaitGuard& guard, const SpawnOptions& o) {
  sigset_t defaults;
  sigemptyset(&defaults);
  for (int sig = 1; sig < NSIG; ++sig) {
    if (sig == SIGKILL || sig == SIGSTOP) continue;
    bool reset = !guard.was_ignored(sig);
    for (int r : o.reset_signals) reset = reset || r == sig;
    if (reset) sigaddset(&defaults, sig);
  }
  if (int e = posix_spawnattr_setsigdefault(attr.get(), &defaults)) return e;
  if (int e = posix_spawnattr_setsigmask(attr.get(), &guard.old_mask())) return e;
  return posix_spawnattr_setflags(attr.get(), POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);
}

int configure(FileActions& fa, const SpawnOptions& o) {
  if (!o.directory.empty())
    if (int e = posix_spawn_file_actions_addchdir_np(fa.get(), o.directory.c_str())) return e;
  if (!o.input.empty())
    if (int e = posix_spawn_file_actions_addopen(fa.get(), 0, o.input.c_str(), O_RDONLY, 0)) return e;
  if (!o.output.empty())
    if (int e = posix_spawn_file_actions_addopen(fa.get(), 1, o.output.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0644))
      return e;
  if (!o.error.empty())
    if (int e = posix_spawn_file_actions_addopen(fa.get(), 2, o.error.c_str(),
                                                 O_WRONLY | O_CREAT | O_TRUNC, 0644))
      return e;
  if (o.error_to_output)
    if (int e = posix_spawn_file_actions_adddup2(fa.get(), 1, 2)) return e;
  return 0;
}

}  // namespace

SpawnResult spawn_and_wait(const SpawnOptions& options) {
  SpawnResult result;
  if (options.argv.empty()) {
    result.start_error = EINVAL;
    return result;
  }
  std::vector<std::string> args = options.argv;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);

  WaitGuard guard(!options.keep_breaks);
  SpawnAttributes attr;
  FileActions actions;
  int err = attr.error() ? attr.error() : actions.error();
  if (err == 0) err = configure(attr, guard, options);
  if (err == 0) err = configure(actions, options);
  pid_t pid = 0;
  if (err == 0)
    err = posix_spawn(&pid, options.program.empty() ? argv[0] : options.program.c_str(), actions.get(), attr.get(), argv.data(),
                      options.environment ? options.environment : environ);
  if (err != 0) {
    result.start_error = err;
    return result;
  }
  int status = 0;
  pid_t w;
  do w = waitpid(pid, &status, 0);
  while (w < 0 && errno == EINTR);
  if (w == pid) {
    if (WIFEXITED(status)) result.status = WEXITSTATUS(status);
    else if (WIFSIGNALED(status)) result.status = 128 + WTERMSIG(status);
  }
  return result;
}

}  // namespace platform
