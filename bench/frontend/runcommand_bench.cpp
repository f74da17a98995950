// What RunCommand adds over a bare posix_spawn and wait of the same trivial program,
// measured in one run so that the ratio does not depend on the machine.
#include <spawn.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "process/command.h"

using namespace tambrilo;

extern char** environ;

namespace {

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BareSpawn(const char* path) {
  char* argv[] = {const_cast<char*>(path), const_cast<char*>("/C"), const_cast<char*>("DIR .ROL /w"), nullptr};
  pid_t pid;
  if (posix_spawn(&pid, path, nullptr, nullptr, argv, environ) != 0) std::exit(1);
  int status;
  waitpid(pid, &status, 0);
}

}  // namespace

int main(int argc, char** argv) {
  const char* program = argc > 1 ? argv[1] : "/bin/true";
  int rounds = argc > 2 ? std::atoi(argv[2]) : 2000;
  setenv("COMSPEC", program, 1);
  for (int i = 0; i < 50; ++i) BareSpawn(program);  // warm the caches alike for both

  double bare = 0, ours = 0;
  // Interleaved, so that a change in machine load hits both sides alike.
  for (int i = 0; i < rounds; ++i) {
    auto t0 = std::chrono::steady_clock::now();
    BareSpawn(program);
    auto t1 = std::chrono::steady_clock::now();
    RunCommand("DIR .ROL /w");
    auto t2 = std::chrono::steady_clock::now();
    bare += Seconds(t1 - t0);
    ours += Seconds(t2 - t1);
  }
  std::printf("program               %s\n", program);
  std::printf("rounds                %d\n", rounds);
  std::printf("bare spawn+wait       %.1f us\n", bare / rounds * 1e6);
  std::printf("RunCommand            %.1f us\n", ours / rounds * 1e6);
  std::printf("extra per command     %.1f us\n", (ours - bare) / rounds * 1e6);
  std::printf("ratio                 %.3f\n", ours / bare);
  return 0;
}
