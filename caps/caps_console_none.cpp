// No console keyboard this program knows how to reach on this system.
#include "caps/caps_platform.h"

namespace tambrilo::caps {

Result OnConsole(bool) { return {Outcome::NotHere, {}}; }

}  // namespace tambrilo::caps
