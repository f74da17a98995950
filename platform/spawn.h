// Starting a program and waiting for it, with one signal policy for every program of
// the project:
//  - a signal the caller ignores stays ignored in the program (as nohup expects), except
//    those named in resetSignals;
//  - a signal the caller handles is at its default in the program;
//  - while the program runs, the caller ignores SIGINT and SIGQUIT (a break typed at the
//    shared terminal is the program's business) unless keepBreaks is set, and SIGCHLD
//    is blocked so that nothing else reaps the program; both are given back afterwards;
//  - a signal named in passOn that reaches the caller while the program runs (one sent
//    to the caller's pid alone, as kill does) is sent on to the program, and the caller
//    waits for the program's end before it hears of it (SpawnResult::passedSignal).
#pragma once

#include <string>
#include <vector>

namespace tambrilo::platform {

struct SpawnOptions {
  std::vector<std::string> argv;
  std::string program;                 // the file to start, not searched; "": argv[0]
  char* const* environment = nullptr;  // nullptr: the caller's
  std::string directory;               // where the program starts; "": the caller's
  std::string input, output, error;    // files for standard input, output, error; "": shared
  bool errorToOutput = false;          // standard error goes where standard output goes
  bool keepBreaks = false;             // the caller keeps its SIGINT/SIGQUIT handling
  std::vector<int> resetSignals;       // ignored by the caller, at default in the program
  std::vector<int> passOn;             // sent on to the program while it runs, unless the
                                       // caller ignores them (POSIX only)
};

struct SpawnResult {
  int startError = 0;   // 0 when the program ran; otherwise why it did not start, as the
                        // errno value of that failure on every system (ENOENT: no such
                        // program or folder, EACCES: not allowed, ENOEXEC: no program)
  int systemError = 0;  // the same failure in the system's own code (the errno; on
                        // Windows GetLastError's), for the messages that name it
  int status = -1;      // its exit status, or 128 + the signal that ended it
  int passedSignal = 0;  // the first signal of passOn that was sent on, 0 when none came
};

// On Windows there are no signals: a program whose caller ignores breaks gets them at
// its default all the same, and while it runs the caller ignores Ctrl-C and Ctrl-Break
// (unless keepBreaks) through a console handler; resetSignals means nothing there.
SpawnResult SpawnAndWait(const SpawnOptions& options);

// The one command line that a Windows program's C library splits back into argv:
// each argument that is empty or holds a blank or a quote goes in quotes, with the
// backslashes before a quote doubled.
std::string WindowsCommandLine(const std::vector<std::string>& argv);

}  // namespace tambrilo::platform
