#include "input.h"

#include <unistd.h>

#include <cerrno>

namespace doscmd {

std::optional<std::string> read_input_line(size_t limit) {
  std::string line;
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    if (line.size() <= limit) line.push_back(c);
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace doscmd
