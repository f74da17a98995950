// The command interpreter: runs one command line at a time, internal commands itself
// (the table in dispatch.cpp, a file for each group of commands) and everything else as
// an outside program started with posix_spawn.
#pragma once

#include <string_view>

namespace tambrilo::doscmd {

// Exit statuses, also used for the status of each line.
inline constexpr int kStatusOk = 0;
inline constexpr int kStatusFailed = 1;        // an internal command failed, a refused line
inline constexpr int kStatusCannotRun = 126;   // found, but the system could not start it
inline constexpr int kStatusNotFound = 127;    // "Bad command or file name"
inline constexpr int kStatusSignalBase = 128;  // + N for a program killed by signal N

inline constexpr std::string_view kLineEnd = "\n";

class Interpreter {
 public:
  // Runs one line and returns its status (also kept as LastStatus()).
  int Run(std::string_view line);
  bool ExitRequested() const { return exitRequested_; }
  int LastStatus() const { return lastStatus_; }

 private:
  int Dispatch(std::string_view line);
  bool exitRequested_ = false;
  int lastStatus_ = kStatusOk;
};

}  // namespace tambrilo::doscmd
