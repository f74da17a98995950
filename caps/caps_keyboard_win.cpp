// Caps Lock on Windows: the keyboard state of the session. The lock toggles with a press
// and release of VK_CAPITAL, so the key is sent only when the state differs. A session
// that takes no keys (a service, a locked desktop) is left as it is: nothing to report.
#include <windows.h>

#include "caps/caps_platform.h"

namespace tambrilo::caps {

Result OnConsole(bool on) {
  const bool now = (GetKeyState(VK_CAPITAL) & 1) != 0;
  if (now == on) return {Outcome::Changed, {}};
  INPUT keys[2] = {};
  for (INPUT& k : keys) {
    k.type = INPUT_KEYBOARD;
    k.ki.wVk = VK_CAPITAL;
    k.ki.wScan = 0x3A;
  }
  keys[1].ki.dwFlags = KEYEVENTF_KEYUP;
  if (SendInput(2, keys, sizeof(INPUT)) != 2) return {Outcome::NotHere, {}};
  return {Outcome::Changed, {}};
}

}  // namespace tambrilo::caps
