// What the benchmark programs share: a program run and timed, a file's size, a median.
#pragma once

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include "platform/spawn.h"

namespace benchrun {

inline long FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// Runs argv (argv[0] a path) with its output and errors in log; returns the exit status
// (-1 if it could not start) and the wall time.
inline int Run(const std::vector<std::string>& args, const std::string& log, double& ms) {
  tambrilo::platform::SpawnOptions o;
  o.argv = args;
  o.output = log;
  o.errorToOutput = true;
  const auto t0 = std::chrono::steady_clock::now();
  const tambrilo::platform::SpawnResult r = tambrilo::platform::SpawnAndWait(o);
  ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
  return r.startError == 0 ? r.status : -1;
}

inline double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace benchrun
