// CD (CHDIR) and TYPE: the commands that act on one named directory or file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "platform/resolve.h"
#include "shell/commands.h"
#include "shell/input.h"
#include "shell/interpreter.h"

namespace tambrilo::doscmd {
namespace {

// getcwd reports ERANGE when the buffer is too small, so it is doubled from 4096 bytes until the
// path fits. Another error, or a failure with more than 1 MiB, gives "." instead.
std::string CurrentDirectory() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

}  // namespace

int CmdCd(const Call& call) {
  const Words& args = call.args;
  if (args.empty()) {
    PutLine(Printable(CurrentDirectory()));
    return kStatusOk;
  }
  if (!AtMostOne(args)) return kStatusFailed;
  const std::string target = platform::ResolvePath(args[0].text).value_or(args[0].text);
  // A directory may exist and still refuse entry, so the result of chdir is tested too; both cases
  // give the same message.
  if (!IsDirectory(target) || chdir(target.c_str()) != 0) {
    Complain("Invalid directory");
    return kStatusFailed;
  }
  return kStatusOk;
}

int CmdType(const Call& call) {
  const Words& args = call.args;
  if (!ExactlyOne(args)) return kStatusFailed;
  const std::string path = platform::ResolvePath(args[0].text).value_or(args[0].text);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    Complain("File not found");
    return kStatusFailed;
  }
  // Only regular files are opened: opening a FIFO could wait forever for a writer. Anything else
  // takes the same way out as a file that cannot be opened.
  const int fd = S_ISREG(st.st_mode) ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) {
    Complain(AccessDenied(path));
    return kStatusFailed;
  }
  std::fflush(stdout);
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = ReadSome(fd, buf.data(), buf.size());
    if (n <= 0) break;
    std::fwrite(buf.data(), 1, static_cast<size_t>(n), stdout);
  }
  close(fd);
  return kStatusOk;
}

}  // namespace tambrilo::doscmd
