/*
 * Carries out the replace-whole write with POSIX calls: Open creates the temporary, Write fills
 * it, Commit flushes, closes and renames it, and Discard undoes what is left, also from the
 * destructor. The guarded path and the saved signal actions are process-wide, because a signal
 * handler receives no object. They change only while the ending signals are blocked, so a handler
 * finds them complete.
 */
#include "platform/atomic_file.h"

#include <fcntl.h>
#include <limits.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/signals.h"

namespace tambrilo::platform {
namespace {

// The temporary that a signal removes; written only with those signals blocked. The
// signals are the ones that end the program (platform/signals.h).
char guardedPath[PATH_MAX + 1];
struct sigaction saved[NSIG];

void RemoveAndEnd(int sig) {
  unlink(guardedPath);
  // SA_RESETHAND has put the default back, and SA_NODEFER lets it through at once.
  raise(sig);
}

// A signal that arrives meanwhile stays pending until the destructor puts the old mask back.
class BlockGuarded {
 public:
  BlockGuarded() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : EndingSignals()) sigaddset(&set, s);
    sigprocmask(SIG_BLOCK, &set, &old_);
  }
  ~BlockGuarded() { sigprocmask(SIG_SETMASK, &old_, nullptr); }
  BlockGuarded(const BlockGuarded&) = delete;
  BlockGuarded& operator=(const BlockGuarded&) = delete;

 private:
  sigset_t old_;
};

}  // namespace

AtomicFile::~AtomicFile() { Discard(); }

int AtomicFile::Open(const std::string& target, bool removeOnSignal) {
  Discard();
  target_ = target;
  const auto slash = target.rfind('/');
  // "/song" gives "/", "a/song" gives "a" and "song" gives ".".
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  long nameMax = pathconf(dir.c_str(), _PC_NAME_MAX);
  if (nameMax <= 0) nameMax = NAME_MAX;
  temp_ = TemporaryNameFor(target, static_cast<size_t>(nameMax));
  // A path too long for guardedPath is still written, only without the signal guard.
  if (removeOnSignal && temp_.size() > PATH_MAX) removeOnSignal = false;

  // Blocked from before the creation until the handlers stand, so that no signal in between leaves
  // a guarded temporary behind.
  BlockGuarded block;
  fd_ = mkostemp(temp_.data(), O_CLOEXEC);
  if (fd_ < 0) {
    const int err = errno;
    temp_.clear();
    return err;
  }
  if (removeOnSignal) {
    std::memcpy(guardedPath, temp_.c_str(), temp_.size() + 1);
    for (int sig : EndingSignals()) {
      struct sigaction now {};
      sigaction(sig, nullptr, &now);
      // Saved before the ignored ones are skipped, since Discard restores every entry.
      saved[sig] = now;
      if (now.sa_handler == SIG_IGN) continue;
      struct sigaction act {};
      act.sa_handler = RemoveAndEnd;
      sigemptyset(&act.sa_mask);
      act.sa_flags = SA_RESETHAND | SA_NODEFER;
      sigaction(sig, &act, nullptr);
    }
    guarded_ = true;
  }
  return 0;
}

int AtomicFile::Write(const void* bytes, size_t size) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  size_t done = 0;
  while (done < size) {
    const ssize_t n = ::write(fd_, p + done, size - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    if (n == 0) return EIO;
    done += static_cast<size_t>(n);
  }
  return 0;
}

int AtomicFile::Commit() {
  int err = 0;
  renameFailed_ = false;
  if (fd_ < 0) return EBADF;
  if (fsync(fd_) != 0) err = errno;
  if (close(fd_) != 0 && err == 0) err = errno;
  fd_ = -1;
  if (err == 0) {
    BlockGuarded block;
    if (rename(temp_.c_str(), target_.c_str()) != 0) {
      err = errno;
      renameFailed_ = true;
    } else {
      // An empty name tells Discard that no temporary is left to remove.
      temp_.clear();
    }
  }
  Discard();
  return err;
}

void AtomicFile::Discard() {
  BlockGuarded block;
  if (fd_ >= 0) close(fd_);
  fd_ = -1;
  if (!temp_.empty()) unlink(temp_.c_str());
  temp_.clear();
  if (guarded_) {
    // A signal still pending then meets the program's earlier action, with the temporary already
    // gone.
    for (int sig : EndingSignals()) sigaction(sig, &saved[sig], nullptr);
    guardedPath[0] = '\0';
    guarded_ = false;
  }
}

int WriteFileAtomically(const std::string& target, std::span<const unsigned char> bytes, mode_t mode) {
  AtomicFile file;
  if (int err = file.Open(target)) return err;
  if (int err = file.Write(bytes.data(), bytes.size())) return err;
  // mkostemp creates the file for its owner alone, so the mode is set before the rename shows it
  // under target.
  if (fchmod(file.Fd(), mode) != 0) return errno;
  return file.Commit();
}

}  // namespace tambrilo::platform
