// Built without the X11 development files: no display to reach.
#include "caps_platform.h"

namespace caps {

Result OnDisplay(bool) { return {Outcome::NotHere, {}}; }

}  // namespace caps
