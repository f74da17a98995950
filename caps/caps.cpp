/*
 * Tries the console first and the display second, then turns the outcome into a message and an
 * exit status. Main goes through the options before Run touches the keyboard. Either way the
 * status passes through CloseStandardOutput, whose result is what the program returns.
 */
#include "caps/caps.h"

#include <cstdio>
#include <string>

#include "caps/caps_platform.h"
#include "version/standard_options.h"

namespace tambrilo::caps {

Result SetCapsLock(bool on) {
  Result r = OnConsole(on);
  // Only NotHere moves on to the display; a console that refused ends the search, so its own error
  // is the one reported.
  if (r.outcome == Outcome::NotHere) r = OnDisplay(on);
  return r;
}

int Run(bool on, const char* programName) {
  const Result r = SetCapsLock(on);
  if (r.outcome == Outcome::Failed) {
    std::fprintf(stderr, "%s: %s\n", programName, r.error.c_str());
    return 1;
  }
  if (r.outcome == Outcome::NoAnswer) std::fprintf(stderr, "%s: %s\n", programName, r.error.c_str());
  return 0;
}

int Main(int argc, char** argv, bool on) {
  const char* const program = on ? "capson" : "capsoff";
  const std::string usage = std::string("Usage: ") + program + "\nSwitch Caps Lock " + (on ? "on" : "off") +
                            ": on the Linux virtual console the program runs on, else on the\n"
                            "X display named by DISPLAY; on Windows in the session's keyboard state; anywhere\n"
                            "else nothing changes.\n"
                            "Exit status: 0 done or nothing to change, 1 the keyboard refused, 2 bad option.\n";
  for (int i = 1; i < argc; ++i)
    if (const int status = AnswerStandardOption(argv[i], program, usage); status != kNotAnOption)
      return CloseStandardOutput(program, status);
  return CloseStandardOutput(program, Run(on, on ? "CAPSON" : "CAPSOFF"));
}

}  // namespace tambrilo::caps
