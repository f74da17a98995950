// The places a keyboard's Caps Lock can be reached, one source each; a build without
// one gets a source that reaches nothing there.
#pragma once

#include "caps/caps.h"

namespace tambrilo::caps {

// The virtual console the program runs on (caps_console_linux.cpp); on Windows the
// session's keyboard (caps_keyboard_win.cpp).
Result OnConsole(bool on);
// The X display named by DISPLAY (caps_x11.cpp).
Result OnDisplay(bool on);

}  // namespace tambrilo::caps
