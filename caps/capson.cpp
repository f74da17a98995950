// CAPSON: switches Caps Lock on (see caps.h for where).
#include "caps.h"
#include "standard_options.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "Usage: capson\n"
      "Switch Caps Lock on: on the Linux virtual console the program runs on, else on the\n"
      "X display named by DISPLAY; on Windows in the session's keyboard state; anywhere\n"
      "else nothing changes.\n"
      "Exit status: 0 done or nothing to change, 1 the keyboard refused, 2 bad option.\n";
  // The first argument answered as an option ends the program with its status, before the lock is
  // touched; one that gives kNotAnOption is passed over.
  for (int i = 1; i < argc; ++i)
    if (const int status = tambrilo::AnswerStandardOption(argv[i], "capson", kUsage);
        status != tambrilo::kNotAnOption)
      return status;
  // The exit status is 1 for Failed alone.
  return tambrilo::caps::Run(true, "CAPSON");
}
