// Built without the X11 development files: no display to reach.
#include "caps_platform.h"

namespace caps {

Result on_display(bool) { return {Outcome::not_here, {}}; }

}  // namespace caps
