// Writing a file so that it is either replaced whole or left as it was: the bytes go to
// a hidden temporary file beside the target (its name never longer than the folder
// allows, however long the target's), are flushed to the disk, and the temporary is
// renamed over the target. The temporary is removed on every failure.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <span>
#include <string>

namespace platform {

class AtomicFile {
 public:
  AtomicFile() = default;
  ~AtomicFile();  // removes the temporary unless commit() succeeded
  AtomicFile(const AtomicFile&) = delete;
  AtomicFile& operator=(const AtomicFile&) = delete;

  // Creates the temporary for target; 0 or the errno. With remove_on_signal, a SIGINT,
  // SIGTERM or SIGHUP until commit() or destruction removes the temporary and then ends
  // the program with that signal (a signal the program ignores stays ignored). One
  // such file at a time.
  int open(const std::string& target, bool remove_on_signal = false);
  int fd() const { return fd_; }
  const std::string& temporary() const { return temp_; }
  // Writes all of bytes; 0 or the errno.
  int write(const void* bytes, size_t size);
  // fsync, close and rename over the target; 0 or the errno (the temporary is gone
  // either way).
  int commit();
  // Whether the last commit() failed at the rename, every byte having been written.
  bool rename_failed() const { return rename_failed_; }

 private:
  void discard();
  std::string target_, temp_;
  int fd_ = -1;
  bool guarded_ = false;
  bool rename_failed_ = false;
};

// The temporary's name for target: hidden, beside it, and at most name_max bytes long.
std::string temporary_name_for(const std::string& target, size_t name_max);

// Writes bytes to target through an AtomicFile with the given permission bits; 0 or the
// errno.
int write_file_atomically(const std::string& target, std::span<const unsigned char> bytes, mode_t mode);

}  // namespace platform
