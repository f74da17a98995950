/*
 * Does the file work on POSIX. Numbered files live in a table that OpenSlot fills and CloseFiles
 * empties, with failures going to the error cell. Stamping, digesting and comparing stay apart
 * from both: they resolve a name, accept only regular files, close what they open, and report
 * through their return values.
 */
#include "process/files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string_view>

#include "platform/file_time.h"
#include "platform/resolve.h"
#include "process/error_cell.h"
#include "process/files_platform.h"
#include "text/sha256.h"

namespace tambrilo {

namespace {

// The offset lets 0 mean free even though 0 is a valid descriptor: fd 3 is stored as 4.
int fileTable[kFileCount + 1] = {};  // entry 0 unused; a handle is stored as fd + 1

std::string DirPart(const std::string& path) {
  // "song.rol" gives ".", "/song.rol" gives "/", and "a/b/song.rol" gives "a/b".
  auto slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  if (slash == 0) return "/";
  return path.substr(0, slash);
}

bool IsDirectory(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

uint16_t PathFailureCode(int err, const std::string& path) {
  // ENOENT means "file not found" only when the folder on the way exists.
  if (err == ENOENT && !IsDirectory(DirPart(path))) return 3;
  return DosCodeFromErrno(err);
}

// The caller must have checked the range 1..kFileCount; nothing is checked here.
bool SlotInUse(int16_t fileNumber) { return fileTable[fileNumber] != 0; }

void OpenSlot(int16_t fileNumber, const std::string& path) {
  int fd;
  // O_NONBLOCK keeps the open from waiting on a FIFO without a writer, O_NOCTTY keeps a terminal
  // from becoming the controlling one, and O_CLOEXEC keeps the descriptor out of programs started
  // later. An open interrupted by a signal is tried again.
  do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    RecordFailure(PathFailureCode(errno, path));
    return;
  }
  // A folder opens for reading on POSIX; DOS refuses it as access denied.
  struct stat st;
  if (fstat(fd, &st) == 0 && S_ISDIR(st.st_mode)) {
    close(fd);
    RecordFailure(5);
    return;
  }
  fileTable[fileNumber] = fd + 1;
}

void CloseFiles() {
  ClearErrorCell();
  for (int n = kFileCount; n >= 1; --n) {
    if (fileTable[n] == 0) continue;
    int fd = fileTable[n] - 1;
    // The number is freed before the close, so a failed close is not repeated by the next call.
    // Lower numbers stay open after a failure until CloseFiles runs again.
    fileTable[n] = 0;
    // A close interrupted by a signal has still released the descriptor on Linux.
    if (close(fd) != 0 && errno != EINTR) {
      RecordFailure(DosCodeFromErrno(errno));
      return;
    }
  }
}

int OpenHandle(int16_t fileNumber) {
  if (fileNumber < 1 || fileNumber > kFileCount) return -1;
  // A free entry holds 0, so the subtraction itself yields -1.
  return fileTable[fileNumber] - 1;
}

FileStamp StampFile(const Text& name) {
  FileStamp stamp;
  std::string path = platform::ResolvePath(name.c_str()).value_or("");
  struct stat st;
  // No name, no file and not a regular file all return the default stamp, whose exists is false.
  if (path.empty() || stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return stamp;
  stamp.exists = true;
  stamp.path = path;
  stamp.inode = st.st_ino;
  stamp.size = st.st_size;
  stamp.mtimeNs = platform::Nanoseconds(platform::ModifyTime(st));
  stamp.ctimeNs = platform::Nanoseconds(platform::ChangeTime(st));
  return stamp;
}

namespace {

// A regular file opened for reading, or -1; never waits on a FIFO or a device.
int OpenRegular(const Text& name) {
  std::string path = platform::ResolvePath(name.c_str()).value_or("");
  if (path.empty()) return -1;
  int fd;
  do fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK);
  while (fd < 0 && errno == EINTR);
  struct stat st;
  // The type is checked on the open descriptor, not on the path, so the file checked is the file
  // that will be read.
  if (fd >= 0 && (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode))) {
    close(fd);
    return -1;
  }
  return fd;
}

// Up to size bytes, fewer only at the end of the file; -1 on a read error.
ssize_t ReadFully(int fd, char* buf, size_t size) {
  size_t done = 0;
  // read may return less than asked before the end, so the loop goes on until the buffer is full
  // or read gives 0.
  while (done < size) {
    ssize_t n = read(fd, buf + done, size - done);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return -1;
    if (n == 0) break;
    done += static_cast<size_t>(n);
  }
  return static_cast<ssize_t>(done);
}

}  // namespace

std::optional<ContentDigest> DigestFile(const Text& name) {
  const int fd = OpenRegular(name);
  if (fd < 0) return std::nullopt;
  text::Sha256 sha;
  static constexpr size_t kChunk = 64 * 1024;
  std::string buf(kChunk, '\0');
  ssize_t n;
  while ((n = ReadFully(fd, buf.data(), kChunk)) > 0)
    sha.Add(std::string_view(buf.data(), static_cast<size_t>(n)));
  close(fd);
  // The loop ends on 0 at the end of the file or on -1 for an error; a partly read file gets no
  // digest.
  if (n < 0) return std::nullopt;
  // Braces evaluate from left to right, so the count is taken before Finish.
  return ContentDigest{sha.Count(), sha.Finish()};
}

bool IsFolder(const Text& name) {
  const std::string path = name.c_str();
  if (IsDirectory(path)) return true;
  const auto slash = path.rfind('/');
  const std::string dir = slash == std::string::npos ? "" : DirPart(path);
  // Only the last part of the name is varied; for "songs/Out" the prefix "songs/" is kept as given
  // and put before each variant of "Out".
  const std::string prefix = slash == std::string::npos ? "" : path.substr(0, slash + 1);
  for (const std::string& variant :
       platform::CaseVariants(dir, slash == std::string::npos ? path : path.substr(slash + 1)))
    if (IsDirectory(prefix + variant)) return true;
  return false;
}

CopyCheck CompareCopy(const Text& original, const Text& copy, ContentDigest* digest) {
  // The copy is opened first, so a missing copy is reported as Missing even when the original does
  // not open either.
  int c = OpenRegular(copy);
  if (c < 0) return CopyCheck::Missing;
  int o = OpenRegular(original);
  CopyCheck result = CopyCheck::Different;
  if (o >= 0) {
    static constexpr size_t kChunk = 64 * 1024;
    std::string a(kChunk, '\0'), b(kChunk, '\0');
    text::Sha256 seen;
    for (;;) {
      ssize_t na = ReadFully(o, a.data(), kChunk), nb = ReadFully(c, b.data(), kChunk);
      // ReadFully fills each chunk except at the end, so unequal counts mean unequal lengths. Two
      // files of 100000 bytes compare as 65536, 34464 and then 0, which is the match.
      if (na < 0 || nb < 0 || na != nb || a.compare(0, na, b, 0, nb) != 0) break;
      if (na == 0) {
        result = CopyCheck::Same;
        if (digest) *digest = ContentDigest{seen.Count(), seen.Finish()};
        break;
      }
      seen.Add(std::string_view(a.data(), static_cast<size_t>(na)));
    }
    close(o);
  }
  close(c);
  return result;
}

}  // namespace tambrilo
