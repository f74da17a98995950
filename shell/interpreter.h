// The command interpreter: runs one command line at a time, internal commands itself
// (the table in dispatch.cpp, a file for each group of commands) and everything else as
// an outside program started with posix_spawn.
#pragma once

#include <string_view>

namespace doscmd {

// Exit statuses, also used for the status of each line.
inline constexpr int status_ok = 0;
inline constexpr int status_failed = 1;        // an internal command failed, a refused line
inline constexpr int status_cannot_run = 126;  // found, but the system could not start it
inline constexpr int status_not_found = 127;   // "Bad command or file name"
inline constexpr int status_signal_base = 128; // + N for a program killed by signal N

inline constexpr std::string_view eol = "\n";

class Interpreter {
 public:
  // Runs one line and returns its status (also kept as last_status()).
  int run(std::string_view line);
  bool exit_requested() const { return exit_requested_; }
  int last_status() const { return last_status_; }

 private:
  int dispatch(std::string_view line);
  bool exit_requested_ = false;
  int last_status_ = status_ok;
};

}  // namespace doscmd
