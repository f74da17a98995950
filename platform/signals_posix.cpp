/*
 * Supplies lists of signals as views of static storage, and ends the process through a signal's
 * default action, so that its parent sees a death by signal, not a plain exit.
 */
#include <signal.h>

#include <cstdlib>
#include <vector>

#include "platform/signals.h"

namespace tambrilo::platform {

std::span<const int> EndingSignals() {
  // Filled once, on the first call, since SIGRTMIN may be known only at run time; being static, it
  // outlives the returned span.
  static const std::vector<int> ending = [] {
    std::vector<int> list = {SIGHUP,  SIGINT,  SIGQUIT, SIGTERM, SIGPIPE,   SIGALRM,
                             SIGUSR1, SIGUSR2, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF};
#ifdef SIGPOLL  // SIGIO under that name, where its default ends the program
    list.push_back(SIGPOLL);
#endif
#ifdef SIGSTKFLT
    list.push_back(SIGSTKFLT);
#endif
#ifdef SIGPWR
    list.push_back(SIGPWR);
#endif
#ifdef SIGEMT
    list.push_back(SIGEMT);
#endif
#ifdef SIGLOST
    list.push_back(SIGLOST);
#endif
#ifdef SIGRTMIN
    for (int sig = SIGRTMIN; sig <= SIGRTMAX; ++sig) list.push_back(sig);
#endif
    return list;
  }();
  return ending;
}

std::span<const int> PassedOnSignals() {
  static constexpr int kSignals[] = {SIGTERM, SIGHUP};
  return kSignals;
}

void EndBySignal(int sig) {
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  // The default must be back before the unblocking below, or a pending sig would run the old
  // handler.
  sigaction(sig, &dfl, nullptr);
  sigset_t only;
  sigemptyset(&only);
  sigaddset(&only, sig);
  // While blocked, a raised signal would only stay pending and control would reach _Exit.
  sigprocmask(SIG_UNBLOCK, &only, nullptr);
  raise(sig);
  std::_Exit(128 + sig);  // only if the signal could not end the process
}

}  // namespace tambrilo::platform
