// Reading and writing whole files on POSIX systems.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "platform/atomic_file.h"
#include "rol2cmf/cli/file_io.h"

namespace tambrilo::rol2cmf {

namespace fs = std::filesystem;

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  return std::vector<std::string>(argv + 1, argv + argc);
}

Result<std::vector<uint8_t>> ReadFile(const fs::path& p, size_t limit) {
  using R = Result<std::vector<uint8_t>>;
  // Without O_NONBLOCK the open of a FIFO would wait for a writer; anything but a
  // regular file is refused before a byte is read.
  int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return R::Failure(std::string("cannot open: ") + std::strerror(errno));
  struct stat st {};
  // The open descriptor is asked, not the name, so the type and size belong to the very file that
  // is read, even if the name is given to another file meanwhile.
  if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    ::close(fd);
    return R::Failure("not a regular file");
  }
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) & ~O_NONBLOCK);
  if (static_cast<uint64_t>(st.st_size) > limit) {
    ::close(fd);
    return R::Failure("too large (" + std::to_string(st.st_size) + " bytes)");
  }
  std::vector<uint8_t> data(static_cast<size_t>(st.st_size));
  size_t got = 0;
  // One read may return fewer bytes than asked for, so got counts what has arrived and the next
  // read goes on from there.
  while (got < data.size()) {
    ssize_t n = ::read(fd, data.data() + got, data.size() - got);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  ::close(fd);
  // A file that shrank after fstat ends the loop early; the vector is cut to the bytes that came,
  // without a tail of zeros. Bytes added beyond st_size are not read.
  data.resize(got);
  return data;
}

namespace {

std::optional<FileId> IdOf(const struct stat& st) {
  if (!S_ISREG(st.st_mode)) return std::nullopt;
  return FileId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

mode_t DefaultMode() {
  // The umask can be read only by setting it, so it is set to 0 and put back at once. A mask of
  // 022 gives 0644.
  const mode_t mask = ::umask(0);
  ::umask(mask);
  return 0666 & ~mask;
}

Result<Done> Failed(const std::string& what, int err) {
  return Result<Done>::Failure(what + std::strerror(err));
}

// A replaced file keeps its permissions; a new one gets what the umask allows. The
// temporary is removed if a signal ends the program meanwhile.
Result<Done> ReplaceAtomically(const std::string& target, std::span<const uint8_t> bytes, mode_t mode) {
  const auto slash = target.rfind('/');
  // Used for the error text only: "a.cmf" gives ".", "/a.cmf" gives "/" and "x/a.cmf" gives "x".
  const std::string dir = slash == std::string::npos ? "." : target.substr(0, slash == 0 ? 1 : slash);
  platform::AtomicFile file;
  if (int err = file.Open(target, true)) return Failed("cannot create a file in " + dir + ": ", err);
  if (int err = file.Write(bytes.data(), bytes.size())) return Failed("cannot write: ", err);
  // Set before Commit, so the file has its final permissions when it takes the target's name. The
  // umask does not apply to fchmod, which is why DefaultMode takes the mask off itself.
  if (::fchmod(file.Fd(), mode) != 0) return Failed("cannot set permissions: ", errno);
  if (int err = file.Commit())
    return Failed(file.RenameFailed() ? "cannot replace: " : "cannot write: ", err);
  return Done{};
}

// A device or FIFO takes the bytes as they come; it is neither created nor truncated.
Result<Done> WriteInPlace(const std::string& target, std::span<const uint8_t> bytes) {
  // O_NOCTTY keeps a terminal named as the output from becoming the controlling terminal of the
  // process.
  const int fd = ::open(target.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return Failed("cannot open: ", errno);
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      // errno is saved before close can change it. A write that returns 0 sets no errno, so EIO
      // stands in.
      const int err = n < 0 ? errno : EIO;
      ::close(fd);
      return Failed("cannot write: ", err);
    }
    done += static_cast<size_t>(n);
  }
  // close may be the first call to report a failed write, so its result counts too; an interrupted
  // close is not taken as a failure.
  if (::close(fd) != 0 && errno != EINTR) return Failed("cannot write: ", errno);
  return Done{};
}

}  // namespace

std::optional<FileId> RegularFileId(const fs::path& p, bool followLinks) {
  struct stat st {};
  // lstat describes a link itself, whose type is not S_ISREG, so IdOf gives none for it.
  if ((followLinks ? ::stat(p.c_str(), &st) : ::lstat(p.c_str(), &st)) != 0) return std::nullopt;
  return IdOf(st);
}

std::optional<FileId> StandardStreamId(int fd) {
  struct stat st {};
  if (::fstat(fd, &st) != 0) return std::nullopt;
  return IdOf(st);
}

Result<Done> WriteWholeFile(const fs::path& path, bool followLinks, std::span<const uint8_t> bytes) {
  const std::string target = path.string();
  struct stat st {};
  if (!followLinks) {
    const bool regular = ::lstat(target.c_str(), &st) == 0 && S_ISREG(st.st_mode);
    return ReplaceAtomically(target, bytes, regular ? st.st_mode & 07777 : DefaultMode());
  }
  if (::stat(target.c_str(), &st) != 0) {
    // stat finding nothing where lstat finds something means a link that leads nowhere. errno is
    // tested first because lstat may change it. Other failures of stat go on to ReplaceAtomically
    // as for a new file.
    if (errno == ENOENT && ::lstat(target.c_str(), &st) == 0)
      return Result<Done>::Failure("a symbolic link to a file that does not exist; not written through");
    return ReplaceAtomically(target, bytes, DefaultMode());
  }
  if (S_ISDIR(st.st_mode)) return Result<Done>::Failure("is a folder");
  if (!S_ISREG(st.st_mode)) return WriteInPlace(target, bytes);
  // Replaced where the links lead, in that file's own folder.
  std::error_code ec;
  // A rename onto the link's own name would replace the link and leave its target as it was, so
  // the links are resolved first.
  const fs::path real = fs::canonical(path, ec);
  if (ec) return Result<Done>::Failure("cannot follow the name: " + ec.message());
  return ReplaceAtomically(real.string(), bytes, st.st_mode & 07777);
}

// POSIX makes no difference between text and binary streams, so there is nothing to switch here or
// for input.
void SetStandardOutputBinary() {}

bool StandardOutputIsTerminal() { return ::isatty(STDOUT_FILENO) == 1; }

void SetStandardInputBinary() {}

Result<size_t> ReadSomeStandardInput(uint8_t* buf, size_t size) {
  ssize_t n;
  do n = ::read(STDIN_FILENO, buf, size);
  while (n < 0 && errno == EINTR);
  if (n < 0) return Result<size_t>::Failure(std::strerror(errno));
  return static_cast<size_t>(n);
}

}  // namespace tambrilo::rol2cmf
