/*
 * Lines are built byte by byte through ReadSome, which hides interrupting signals, so a signal
 * never cuts a line short; a read error ends the line just as the end of input does.
 */
#include "shell/input.h"

#include <unistd.h>

#include <cerrno>

namespace tambrilo::doscmd {

ssize_t ReadSome(int fd, void* buf, size_t size) {
  for (;;) {
    const ssize_t n = read(fd, buf, size);
    if (n >= 0 || errno != EINTR) return n;
  }
}

std::optional<std::string> ReadInputLine(size_t limit) {
  std::string line;
  bool any = false;
  for (;;) {
    char c = 0;
    if (ReadSome(STDIN_FILENO, &c, 1) <= 0) break;
    any = true;
    if (c == '\n') break;
    if (line.size() <= limit) line.push_back(c);
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace tambrilo::doscmd
