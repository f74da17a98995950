// doscmd's COPY, DEL, DIR and program lookup in folders of 10, 1,000 and 100,000 files,
// each beside the cost of one listing of the same folder (ls -f) and of cp and rm, all
// measured in the same run; then "doscmd /C CAPSON" against "sh -c capson" with a
// standard PATH that names our programs' folder last.
//
//   bench_doscmd [--reps N] [--smoke] [--doscmd PATH]
//     --smoke: 10 files, one repetition; --doscmd: another build of doscmd, to compare
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/spawn.h"

using namespace tambrilo;

namespace fs = std::filesystem;

namespace {

std::string kDoscmd = BENCH_DOSCMD;
const std::string kCapsDir = BENCH_CAPS_DIR;
const std::string kStandardPath = "/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin";

bool failed = false;

struct Env {
  std::vector<std::string> texts;
  std::vector<char*> pointers;
  explicit Env(const std::string& path) {
    texts.push_back("PATH=" + path);
    texts.push_back("HOME=/tmp");
    texts.push_back("LC_ALL=C");
    for (auto& t : texts) pointers.push_back(t.data());
    pointers.push_back(nullptr);
  }
};

// The median wall time in milliseconds of running argv in dir, reps times; prepare runs
// before each repetition, untimed.
template <typename Prepare>
double MedianMs(const std::vector<std::string>& argv, const std::string& dir, const Env& env, int reps,
                Prepare prepare) {
  std::vector<double> times;
  for (int i = 0; i < reps; ++i) {
    prepare();
    platform::SpawnOptions o;
    o.argv = argv;
    o.directory = dir;
    o.environment = env.pointers.data();
    o.output = "/dev/null";
    o.errorToOutput = true;
    const auto t0 = std::chrono::steady_clock::now();
    const platform::SpawnResult r = platform::SpawnAndWait(o);
    times.push_back(std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count());
    if (r.startError != 0 || r.status != 0) {
      std::fprintf(stderr, "failed: %s in %s (status %d)\n", argv[0].c_str(), dir.c_str(), r.status);
      failed = true;
    }
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

double MedianMs(const std::vector<std::string>& argv, const std::string& dir, const Env& env, int reps) {
  return MedianMs(argv, dir, env, reps, [] {});
}

void Touch(const std::string& path, const char* text = "") {
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) {
    std::perror(path.c_str());
    std::exit(1);
  }
  if (*text && write(fd, text, std::strlen(text)) < 0) std::perror(path.c_str());
  close(fd);
}

// A folder of n files: n - 2 data files, the song SONG.ROL and the program "tool".
std::string MakeFolder(const std::string& root, size_t n) {
  const std::string dir = root + "/" + std::to_string(n);
  fs::create_directory(dir);
  char name[32];
  for (size_t i = 0; i + 2 < n; ++i) {
    std::snprintf(name, sizeof name, "/F%07zu.DAT", i);
    Touch(dir + name);
  }
  Touch(dir + "/SONG.ROL", "a song's bytes");
  Touch(dir + "/tool", "#!/bin/true\n");
  chmod((dir + "/tool").c_str(), 0755);
  return dir;
}

}  // namespace

int main(int argc, char** argv) {
  int reps = 15;
  std::vector<size_t> sizes = {10, 1000, 100000};
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--smoke") {
      reps = 1;
      sizes = {10};
    } else if (a == "--doscmd" && i + 1 < argc) {
      kDoscmd = argv[++i];
    } else if (a == "--reps" && i + 1 < argc) {
      reps = std::max(1, std::atoi(argv[++i]));
    } else {
      std::fprintf(stderr, "usage: bench_doscmd [--reps N] [--smoke] [--doscmd PATH]\n");
      return 2;
    }
  }
  char tmpl[] = "/tmp/bench_doscmd.XXXXXX";
  if (!mkdtemp(tmpl)) return std::perror("mkdtemp"), 1;
  const std::string root = tmpl;

  std::printf("median of %d runs, ms; each doscmd line is one process, as is ls -f (one listing)\n", reps);
  std::printf("%8s %8s %8s %8s %8s %8s %8s %8s %8s\n", "files", "ls -f", "COPY", "cp", "DEL *.X", "rm",
              "DIR .ROL", "lookup", "true");
  for (const size_t n : sizes) {
    const std::string dir = MakeFolder(root, n);
    const Env env(dir);  // the folder itself is the one PATH entry: the lookup lists it
    const std::string copy = dir + "/SONG.XXX";
    auto haveCopy = [&] { Touch(copy, "a song's bytes"); };
    auto noCopy = [&] { unlink(copy.c_str()); };
    const double ls = MedianMs({"/bin/ls", "-f", dir}, dir, env, reps);
    const double dosCopy = MedianMs({kDoscmd, "/C", "COPY SONG.ROL SONG.XXX"}, dir, env, reps, noCopy);
    const double cp = MedianMs({"/bin/cp", "SONG.ROL", "SONG.XXX"}, dir, env, reps, noCopy);
    const double del = MedianMs({kDoscmd, "/C", "DEL *.XXX"}, dir, env, reps, haveCopy);
    const double rm = MedianMs({"/bin/rm", "SONG.XXX"}, dir, env, reps, haveCopy);
    noCopy();
    const double list = MedianMs({kDoscmd, "/C", "DIR .ROL /W"}, dir, env, reps);
    const double lookup = MedianMs({kDoscmd, "/C", "TOOL"}, dir, env, reps);
    const double floor = MedianMs({"/bin/true"}, dir, env, reps);
    std::printf("%8zu %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f %8.2f\n", n, ls, dosCopy, cp, del, rm, list,
                lookup, floor);
  }

  // CAPSON found at the end of a standard PATH, with no display to act on.
  const Env env(kStandardPath + ":" + kCapsDir);
  const double dos = MedianMs({kDoscmd, "/C", "CAPSON"}, root, env, reps);
  const double sh = MedianMs({"/bin/sh", "-c", "capson"}, root, env, reps);
  std::printf("doscmd /C CAPSON %8.2f ms\n", dos);
  std::printf("sh -c capson     %8.2f ms\n", sh);

  fs::remove_all(root);
  return failed ? 1 : 0;
}
