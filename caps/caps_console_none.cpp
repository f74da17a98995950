// No console keyboard this program knows how to reach on this system.
#include "caps_platform.h"

namespace caps {

Result on_console(bool) { return {Outcome::not_here, {}}; }

}  // namespace caps
