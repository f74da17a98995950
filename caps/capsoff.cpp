// CAPSOFF: switches Caps Lock off (see caps.h for where).
#include "caps.h"
#include "standard_options.h"

int main(int argc, char** argv) {
  constexpr const char* kUsage =
      "Usage: capsoff\n"
      "Switch Caps Lock off: on the Linux virtual console the program runs on, else on the\n"
      "X display named by DISPLAY; on Windows in the session's keyboard state; anywhere\n"
      "else nothing changes.\n"
      "Exit status: 0 done or nothing to change, 1 the keyboard refused, 2 bad option.\n";
  for (int i = 1; i < argc; ++i)
    if (const int status = tambrilo::AnswerStandardOption(argv[i], "capsoff", kUsage);
        status != tambrilo::kNotAnOption)
      return status;
  return tambrilo::caps::Run(false, "CAPSOFF");
}
