// Reading and writing whole files on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "cli.h"
#include "platform/atomic_file.h"

namespace tambrilo::rol2cmf {

namespace fs = std::filesystem;

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

// The size is taken once, from the open descriptor, so the file checked is the file read. Bytes
// appended after that are not read.
Result<std::vector<uint8_t>> ReadFile(const fs::path& p, size_t limit) {
  using R = Result<std::vector<uint8_t>>;
  // Without O_NONBLOCK the open of a FIFO would wait for a writer; anything but a
  // regular file is refused before a byte is read.
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return R::Failure(std::string("cannot open: ") + std::strerror(errno));
  struct stat st {};
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return R::Failure("not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  // Checked before the buffer is allocated; a file of exactly the limit is accepted.
  if (static_cast<uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return R::Failure("too large (" + std::to_string(st.st_size) + " bytes)");
  }
  std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
  size_t got = 0;
  while (got < data.size()) {
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // A file that shrank since fstat yields fewer bytes than the buffer was made for.
  data.resize(got);
  return data;
}

std::string WriteFileAtomically(const fs::path& target, std::span<const uint8_t> bytes) {
  fs::path dir = target.has_parent_path() ? target.parent_path() : fs::path(".");
  platform::AtomicFile file;
  if (int err = file.Open(target.string()))
    return std::string("cannot create a file in ") + dir.string() + ": " + std::strerror(err);
  if (int err = file.Write(bytes.data(), bytes.size()))
    return std::string("cannot write: ") + std::strerror(err);
  // A replaced file keeps its permissions; a new one gets what the umask allows.
  struct stat st {};
  mode_t mode;
  if (::stat(target.c_str(), &st) == 0) {
    mode = st.st_mode & 07777;
  } else {
    mode_t mask = ::umask(0);
    ::umask(mask);
    mode = 0666 & ~mask;
  }
  if (::fchmod(file.Fd(), mode) != 0) return std::string("cannot set permissions: ") + std::strerror(errno);
  if (int err = file.Commit())
    return std::string(file.RenameFailed() ? "cannot replace: " : "cannot write: ") + std::strerror(err);
  return "";
}

}  // namespace tambrilo::rol2cmf
