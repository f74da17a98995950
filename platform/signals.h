// The signals that end a program, for every program of the project: the terminal's
// owner and the atomic file guard the same list, and a program that waits for another
// sends on the same few and ends by them the same way.
#pragma once

#include <span>

namespace tambrilo::platform {

// Every signal whose default action ends the program and that comes from outside it:
// a user's kill, the terminal, a closed pipe, a timer, a resource limit, the real-time
// signals. Not the faults of the program's own instructions (SIGSEGV, SIGBUS, SIGFPE,
// SIGILL, SIGTRAP, SIGSYS, SIGABRT), which are handled apart, nor SIGKILL. Empty on
// Windows.
std::span<const int> EndingSignals();

// The signals that a program waiting for another sends on to it (SpawnOptions::passOn)
// and then ends by, once the other has ended: SIGTERM and SIGHUP, which reach one pid
// alone (kill, a terminal's hang-up of its session leader). Empty on Windows.
std::span<const int> PassedOnSignals();

// Ends the program by sig as if it had never been handled: the default action put
// back, the signal unblocked and raised; exit status 128 + sig where it cannot end
// the program (and on Windows). Flushes nothing.
[[noreturn]] void EndBySignal(int sig);

}  // namespace tambrilo::platform
