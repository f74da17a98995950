#include <cstdlib>

#include "platform/signals.h"

namespace tambrilo::platform {

// Windows ends programs by no signal of these: Ctrl-C, Ctrl-Break and the console's
// closing reach a console handler instead.
std::span<const int> EndingSignals() { return {}; }
std::span<const int> PassedOnSignals() { return {}; }

void EndBySignal(int sig) { std::_Exit(128 + sig); }

}  // namespace tambrilo::platform
