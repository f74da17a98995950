// Writing a file so that it is either replaced whole or left as it was: the bytes go to
// a hidden temporary file beside the target (its name never longer than the folder
// allows, however long the target's), are flushed to the disk, and the temporary is
// renamed over the target. The temporary is removed on every failure.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>

namespace tambrilo::platform {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // removes the temporary unless Commit() succeeded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary for target; 0 or the errno. With removeOnSignal, a signal
  // that would end the program (EndingSignals() of platform/signals.h: HUP, INT, QUIT,
  // TERM, PIPE, ALRM, USR1, USR2, the others; on Windows Ctrl-C, Ctrl-Break and closing
  // the console) until Commit() or
  // destruction removes the temporary and then ends the program with that signal (a
  // signal the program ignores stays ignored). One such file at a time.
  int Open(const std::string& target, bool removeOnSignal = false);
  int Fd() const { return fd_; }
  const std::string& Temporary() const { return temp_; }
  // Writes all of bytes; 0 or the errno.
  int Write(const void* bytes, size_t size);
  // fsync, close and rename over the target; 0 or the errno (the temporary is gone
  // either way).
  int Commit();
  // Whether the last Commit() failed at the rename, every byte having been written.
  bool RenameFailed() const { return renameFailed_; }

 private:
  void Discard();
  std::string target_, temp_;
  int fd_ = -1;
  bool guarded_ = false;
  bool renameFailed_ = false;
};

// The temporary's name for target: hidden, beside it, and at most nameMax bytes long.
std::string TemporaryNameFor(const std::string& target, size_t nameMax);

// Writes bytes to target through an AtomicFile with the given permission bits; 0 or the
// errno.
int WriteFileAtomically(const std::string& target, std::span<const unsigned char> bytes, mode_t mode);

}  // namespace tambrilo::platform
