#include "caps.h"

#include <cstdio>

#include "caps_platform.h"

namespace caps {

Result set_caps_lock(bool on) {
  Result r = on_console(on);
  if (r.outcome == Outcome::not_here) r = on_display(on);
  return r;
}

int run(bool on, const char* program_name) {
  const Result r = set_caps_lock(on);
  if (r.outcome == Outcome::failed) {
    std::fprintf(stderr, "%s: %s\n", program_name, r.error.c_str());
    return 1;
  }
  if (r.outcome == Outcome::no_answer) std::fprintf(stderr, "%s: %s\n", program_name, r.error.c_str());
  return 0;
}

}  // namespace caps
