// Outside programs: started directly (no shell, no search: the lookup found the path)
// and waited for.
#include <cstdio>
#include <cstring>

#include "platform/signals.h"
#include "platform/spawn.h"
#include "shell/commands.h"
#include "shell/interpreter.h"

namespace tambrilo::doscmd {

int RunProgram(const std::string& path, const Words& words) {
  platform::SpawnOptions options;
  options.program = path;
  for (const Word& w : words) options.argv.push_back(w.text);

  // The program shares the terminal: a break typed while it runs is its business, so
  // the interpreter ignores SIGINT and SIGQUIT meanwhile and gives the program back the
  // dispositions that the interpreter itself was started with. A termination or
  // hang-up sent to the interpreter alone goes on to the program, which would otherwise
  // run on after the interpreter; once it has ended, the interpreter ends by it too.
  const auto passOn = platform::PassedOnSignals();
  options.passOn.assign(passOn.begin(), passOn.end());
  std::fflush(stdout);
  std::fflush(stderr);
  const platform::SpawnResult r = platform::SpawnAndWait(options);
  if (r.passedSignal != 0) {
    std::fflush(nullptr);
    platform::EndBySignal(r.passedSignal);
  }
  if (r.startError != 0) {
    Complain("Cannot run " + Printable(words[0].text) + ": " + std::strerror(r.systemError));
    return kStatusCannotRun;
  }
  return r.status < 0 ? kStatusCannotRun : r.status;
}

}  // namespace tambrilo::doscmd
