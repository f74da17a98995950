// Switching the keyboard's Caps Lock on or off, where the platform lets a program do so:
// the Linux virtual console the program runs on, else the X display named by DISPLAY
// (when built with the X11 development files); on Windows the session's keyboard state.
// Anywhere else nothing changes.
#pragma once

#include <string>

namespace tambrilo::caps {

enum class Outcome {
  Changed,   // the lock is now as asked
  NotHere,   // no keyboard this program can reach; nothing changed
  Failed,    // a keyboard was there but refused; `error` says why
  NoAnswer,  // the display did not answer in time; nothing changed, `error` says so
};

struct Result {
  Outcome outcome = Outcome::NotHere;
  std::string error;
};

Result SetCapsLock(bool on);

// The program's whole behaviour: nothing printed on success, one line on standard error
// and status 1 on a real failure, a one-line warning and status 0 when the display did
// not answer in time.
int Run(bool on, const char* programName);

// main() of capson (on) and capsoff: --help, --version and a bad option answered, then Run.
int Main(int argc, char** argv, bool on);

}  // namespace tambrilo::caps
