// Built without the X11 development files: no display to reach.
#include "caps/caps_platform.h"

namespace tambrilo::caps {

Result OnDisplay(bool) { return {Outcome::NotHere, {}}; }

}  // namespace tambrilo::caps
