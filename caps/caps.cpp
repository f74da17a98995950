#include "caps.h"

#include <linux/kd.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#ifdef TAMBRILO_CAPS_X11
#include <X11/XKBlib.h>
#include <X11/Xlib.h>
#endif

namespace caps {
namespace {

// On a virtual console the lock state lives in the keyboard flags (KDGKBLED/KDSKBLED);
// the LEDs follow them. KDSETLED would only light the LED and leave the lock alone.
// The console is the terminal the program shares with the dialogue: the first of
// standard input, output and error that is one.
Result on_console(bool on) {
  int fd = -1;
  for (const int candidate : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
    char type = 0;
    if (ioctl(candidate, KDGKBTYPE, &type) == 0) {
      fd = candidate;
      break;
    }
  }
  if (fd < 0) return {Outcome::not_here, {}};
  char flags = 0;
  if (ioctl(fd, KDGKBLED, &flags) != 0)
    return {Outcome::failed, std::string("cannot read the keyboard flags: ") + std::strerror(errno)};
  unsigned long wanted = static_cast<unsigned char>(flags);
  wanted = on ? (wanted | K_CAPSLOCK) : (wanted & ~static_cast<unsigned long>(K_CAPSLOCK));
  if (ioctl(fd, KDSKBLED, wanted) != 0)
    return {Outcome::failed, std::string("cannot set the keyboard flags: ") + std::strerror(errno)};
  return {Outcome::changed, {}};
}

#ifdef TAMBRILO_CAPS_X11
int x_error_code = 0;
int record_x_error(Display*, XErrorEvent* e) {
  x_error_code = e->error_code;
  return 0;
}

Result on_display(bool on) {
  const char* name = std::getenv("DISPLAY");
  if (name == nullptr || *name == '\0') return {Outcome::not_here, {}};
  int event = 0, error = 0, major = XkbMajorVersion, minor = XkbMinorVersion, reason = 0;
  Display* d = XkbOpenDisplay(nullptr, &event, &error, &major, &minor, &reason);
  if (d == nullptr) {
    if (reason == XkbOD_NonXkbServer)
      return {Outcome::failed, std::string("display ") + name + " has no X keyboard extension"};
    return {Outcome::failed, std::string("cannot open display ") + name};
  }
  XSetErrorHandler(record_x_error);
  x_error_code = 0;
  const Bool sent = XkbLockModifiers(d, XkbUseCoreKbd, LockMask, on ? LockMask : 0);
  XSync(d, False);
  XCloseDisplay(d);
  if (!sent || x_error_code != 0)
    return {Outcome::failed, std::string("display ") + name + " refused to change the lock"};
  return {Outcome::changed, {}};
}
#endif

}  // namespace

Result set_caps_lock(bool on) {
  Result r = on_console(on);
#ifdef TAMBRILO_CAPS_X11
  if (r.outcome == Outcome::not_here) r = on_display(on);
#endif
  return r;
}

int run(bool on, const char* program_name) {
  const Result r = set_caps_lock(on);
  if (r.outcome == Outcome::failed) {
    std::fprintf(stderr, "%s: %s\n", program_name, r.error.c_str());
    return 1;
  }
  return 0;
}

}  // namespace caps
