// Caps Lock on a Linux virtual console.
#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "caps/caps_platform.h"

namespace tambrilo::caps {

// On a virtual console the lock state lives in the keyboard flags (KDGKBLED/KDSKBLED);
// the LEDs follow them. KDSETLED would only light the LED and leave the lock alone.
// The console is the terminal the program shares with the dialogue: the first of
// standard input, output and error that is one.
Result OnConsole(bool on) {
  int fd = -1;
  for (const int candidate : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    char type = 0;
    if (ioctl(candidate, KDGKBTYPE, &type) == 0) {
      fd = candidate;
      break;
    }
  }
  if (fd < 0) return {Outcome::NotHere, {}};
  char flags = 0;
  if (ioctl(fd, KDGKBLED, &flags) != 0)
    return {Outcome::Failed, std::string("cannot read the keyboard flags: ") + std::strerror(errno)};
  unsigned long wanted = static_cast<unsigned char>(flags);
  wanted = on ? (wanted | K_CAPSLOCK) : (wanted & ~static_cast<unsigned long>(K_CAPSLOCK));
  if (ioctl(fd, KDSKBLED, wanted) != 0)
    return {Outcome::Failed, std::string("cannot set the keyboard flags: ") + std::strerror(errno)};
  return {Outcome::Changed, {}};
}

}  // namespace tambrilo::caps
