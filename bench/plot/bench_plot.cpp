// bench_plot: what --plot adds to rol2cmf --check, in time and in bytes. For each song,
// alternately `rol2cmf --check SONG` and `rol2cmf --check --plot=SVG SONG`; prints the
// medians of both, their difference (the drawing) and the picture's size.
//
//   bench_plot [--rol2cmf PATH] [--synthetic PROGRAM] [--bank BNK] [--corpus DIR]
//              [--reps N] [--small] [--keep DIR]
//
// Inputs: the songs of the corpus's manifest.tsv with their banks (when the corpus is
// there), and the song at the format's limits that `bench_rol2cmf --save` writes
// (--small: its small form). --keep DIR keeps the pictures there.
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench/bench_run.h"

using namespace tambrilo;
using benchrun::FileSize;
using benchrun::Median;

namespace {

// The drawing's runs keep no output.
int Run(const std::vector<std::string>& args, double& ms) { return benchrun::Run(args, "/dev/null", ms); }

struct Input {
  std::string label, rol, bank;
};

}  // namespace

int main(int argc, char** argv) {
  std::string rol2cmf = BENCH_ROL2CMF, synthetic = BENCH_SYNTHETIC, bank = BENCH_BANK, corpus = BENCH_CORPUS;
  std::string keep;
  int reps = 5;
  bool small = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool next = i + 1 < argc;
    if (a == "--rol2cmf" && next) rol2cmf = argv[++i];
    else if (a == "--synthetic" && next) synthetic = argv[++i];
    else if (a == "--bank" && next) bank = argv[++i];
    else if (a == "--corpus" && next) corpus = argv[++i];
    else if (a == "--reps" && next) reps = std::max(1, std::atoi(argv[++i]));
    else if (a == "--keep" && next) keep = argv[++i];
    else if (a == "--small") small = true;
    else {
      std::fprintf(stderr,
                   "usage: bench_plot [--rol2cmf PATH] [--synthetic PROGRAM] [--bank BNK] [--corpus DIR]\n"
                   "                  [--reps N] [--small] [--keep DIR]\n");
      return 2;
    }
  }
  char tmpl[] = "/tmp/bench_plot.XXXXXX";
  if (!::mkdtemp(tmpl)) return std::perror("bench_plot: mkdtemp"), 2;
  const std::string dir = tmpl;
  const std::string out = keep.empty() ? dir : keep;

  std::vector<Input> inputs;
  std::ifstream manifest(corpus + "/manifest.tsv");
  for (std::string line; std::getline(manifest, line);) {
    if (line.empty() || line[0] == '#') continue;
    std::istringstream words(line);
    std::string song, songBank;
    if (words >> song >> songBank)
      inputs.push_back({song + " + " + songBank, corpus + "/" + song, corpus + "/" + songBank});
  }
  const std::string limits = dir + "/LIMITS.ROL";
  double ms = 0;
  std::vector<std::string> save{synthetic, "--save", limits};
  if (small) save.insert(save.begin() + 1, "--small");
  if (Run(save, ms) != 0)
    return std::fprintf(stderr, "bench_plot: %s could not write the song\n", synthetic.c_str()), 2;
  inputs.push_back(
      {small ? "synthetic, 2000 of everything" : "synthetic, at the format's limits", limits, bank});

  std::printf("%-44s %10s %10s %10s %10s  %s\n", "song", "check ms", "+plot ms", "drawing ms", "SVG bytes",
              "picture");
  bool ok = true;
  for (size_t n = 0; n < inputs.size(); ++n) {
    const Input& in = inputs[n];
    const std::string svg = out + "/" + std::to_string(n) + ".svg";
    std::vector<double> check, plot;
    for (int r = 0; r < reps; ++r) {
      double a = 0, b = 0;
      const int s1 = Run({rol2cmf, "--check", "-b", in.bank, in.rol}, a);
      const int s2 = Run({rol2cmf, "--check", "-b", in.bank, "--plot=" + svg, in.rol}, b);
      if (s1 != 0 || s2 != 0) {
        std::printf("%-44s failed (status %d, %d)\n", in.label.c_str(), s1, s2);
        ok = false;
        break;
      }
      check.push_back(a), plot.push_back(b);
    }
    if (check.empty()) continue;
    std::printf("%-44s %10.1f %10.1f %10.1f %10ld  %s\n", in.label.c_str(), Median(check), Median(plot),
                Median(plot) - Median(check), FileSize(svg), keep.empty() ? "" : svg.c_str());
  }
  if (keep.empty())
    for (size_t n = 0; n < inputs.size(); ++n) std::remove((dir + "/" + std::to_string(n) + ".svg").c_str());
  std::remove(limits.c_str());
  ::rmdir(dir.c_str());
  return ok ? 0 : 1;
}
