// CD (CHDIR) and TYPE: the commands that act on one named directory or file.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <string>
#include <vector>

#include "commands.h"
#include "input.h"
#include "interpreter.h"

namespace doscmd {
namespace {

std::string current_directory() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

}  // namespace

int cmd_cd(const Call& call) {
  const Words& args = call.args;
  if (args.empty()) {
    put_line(printable(current_directory()));
    return status_ok;
  }
  if (!at_most_one(args)) return status_failed;
  const std::string target = resolve_path(args[0].text);
  if (!is_directory(target) || chdir(target.c_str()) != 0) {
    complain("Invalid directory");
    return status_failed;
  }
  return status_ok;
}

int cmd_type(const Call& call) {
  const Words& args = call.args;
  if (!exactly_one(args)) return status_failed;
  const std::string path = resolve_path(args[0].text);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    complain("File not found");
    return status_failed;
  }
  const int fd = S_ISREG(st.st_mode) ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) {
    complain(access_denied(path));
    return status_failed;
  }
  std::fflush(stdout);
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = read_some(fd, buf.data(), buf.size());
    if (n <= 0) break;
    std::fwrite(buf.data(), 1, static_cast<size_t>(n), stdout);
  }
  close(fd);
  return status_ok;
}

}  // namespace doscmd
