#include <csignal>

#include "command.h"
#include "command_platform.h"

extern char** environ;

namespace tambrilo {

std::optional<std::string> ComspecFromEnvironment() { return FindComspec(environ); }

std::vector<int> InterpreterDefaultSignals() { return {SIGPIPE}; }

}  // namespace tambrilo
