#include "caps.h"

#include <cstdio>

#include "caps_platform.h"

namespace tambrilo::caps {

Result SetCapsLock(bool on) {
  Result r = OnConsole(on);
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

}  // namespace tambrilo::caps
