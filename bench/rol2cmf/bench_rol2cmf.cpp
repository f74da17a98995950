// bench_rol2cmf: how long rol2cmf takes to convert a song, as milliseconds
// per conversion and as a ratio to copying the same file with cp in the same
// run (so the figure says something on any machine).
//
//   bench_rol2cmf [--rol2cmf PATH] [--hipd ROL --hipd-bank BNK] [--bank BNK]
//                 [--reps N] [--small] [--driver 1.3|1.1] [--save ROL] [--save-changing ROL]
//
// Inputs: HIP_D.ROL with its bank when given and present, and two synthetic
// ROLs at the format's size limits: 11 voices of 65535 one-tick notes and
// 65535 timbre, volume and pitch events each, and 65535 tempo events
// (--small: 2000 of each, for a quick check that the program works). The
// first cycles through a few values; in the second every event differs from
// the one before it on its voice (key, timbre, volume, pitch, tempo), drawn at
// random, so that a memo keyed on more than its answer depends on misses.
// Each repetition runs one conversion and one copy, alternately, so both see
// the same machine load; the median and the fastest of the runs are shown. One more
// conversion gives the converter's peak resident memory against the input's size:
// run from a fresh copy of this program (--peak), since a spawned child's peak
// counts its parent's, so the figure is at least that copy's few MB. Then
// rol2cmf --check of each input, against its conversion made in memory and
// against the CMF written, as many times as the conversion, and each against
// the conversion's time.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bench/bench_run.h"
#include "rol2cmf/formats/rol.h"

using namespace tambrilo;
using benchrun::FileSize;
using benchrun::Median;
using benchrun::Run;

namespace {

// Percussive mode, so that all eleven voices and the drums take part. Every
// event time is distinct and below the voice's length, as the format wants.
rol2cmf::RolSong SyntheticRol(unsigned n) {
  static const char *melodic[] = {"PIANO1", "BASS1",  "ORGAN1", "FLUTE1",  "CLARINET", "STRINGS1",
                                  "BRASS1", "VIBES1", "GUITAR1", "HARP1", "MARIMBA1", "SAX1"};
  static const char *drums[] = {"BDRUM", "SNARE", "TOM", "CYMBAL", "HIHAT"};
  rol2cmf::RolSong s;
  s.tickBeat = 4;
  s.beatMeasure = 4;
  s.melodic = false;
  s.basicTempo = 120;
  for (unsigned t = 0; t < n; ++t) s.tempo.push_back({t, 0.5f + float(t % 16) * 0.1f});
  for (unsigned v = 0; v < 11; ++v) {
    rol2cmf::RolVoice &voice = s.voices.emplace_back();
    for (unsigned t = 0; t < n; ++t) {
      voice.notes.push_back({t % 3 == 2 ? 0 : int(36 + (t * 7 + v * 5) % 60), 1});  // notes 36..95 and rests
      voice.timbres.push_back({t, v < 6 ? melodic[(t + v) % 12] : drums[v - 6]});
      voice.volumes.push_back({t, float(t % 11) / 10.0f});
      voice.pitches.push_back({t, v < 6 ? float(t % 21) / 10.0f : 1.0f});
    }
  }
  return s;
}

// Every event differs from the one before: keys 12..107, all 17 timbres of the demo
// bank on every voice, volumes in hundredths, pitches and tempi anywhere in their range.
rol2cmf::RolSong ChangingRol(unsigned n) {
  static const char* names[] = {"BASS1",   "BDRUM", "BRASS1",   "CLARINET", "CYMBAL", "FLUTE1",
                                "GUITAR1", "HARP1", "HIHAT",    "MARIMBA1", "ORGAN1", "PIANO1",
                                "SAX1",    "SNARE", "STRINGS1", "TOM",      "VIBES1"};
  uint64_t state = 0x2545F4914F6CDD1Dull;
  auto next = [&state](unsigned below) {  // xorshift: a fixed sequence, the same on every machine
    state ^= state << 13, state ^= state >> 7, state ^= state << 17;
    return unsigned(state >> 11) % below;
  };
  // A value of 0..count-1 other than the last one.
  auto other = [&next](unsigned last, unsigned count) { return (last + 1 + next(count - 1)) % count; };
  rol2cmf::RolSong s;
  s.tickBeat = 4;
  s.beatMeasure = 4;
  s.melodic = false;
  s.basicTempo = 120;
  unsigned tempo = 0;
  for (unsigned t = 0; t < n; ++t) s.tempo.push_back({t, 0.5f + float(tempo = other(tempo, 151)) / 100});
  for (unsigned v = 0; v < 11; ++v) {
    rol2cmf::RolVoice& voice = s.voices.emplace_back();
    unsigned key = 0, name = 0, volume = 0, pitch = 0;
    for (unsigned t = 0; t < n; ++t) {
      voice.notes.push_back({int(12 + (key = other(key, 96))), 1});
      voice.timbres.push_back({t, names[name = other(name, 17)]});
      voice.volumes.push_back({t, float(volume = other(volume, 101)) / 100});
      voice.pitches.push_back({t, float(pitch = other(pitch, 16384)) / 8192});
    }
  }
  return s;
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  FILE *f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
  return (std::fclose(f) == 0) && ok;
}

std::string FirstLine(const std::string& path) {
  FILE *f = std::fopen(path.c_str(), "r");
  if (!f) return "";
  char buf[256] = "";
  if (!std::fgets(buf, sizeof buf, f)) buf[0] = 0;
  std::fclose(f);
  std::string s = buf;
  while (!s.empty() && s.back() == '\n') s.pop_back();
  return s;
}

struct Input {
  std::string label, rol, bank;
};

}  // namespace

int main(int argc, char **argv) {
  if (argc > 2 && std::strcmp(argv[1], "--peak") == 0) {
    double ms = 0;
    int status = Run(std::vector<std::string>(argv + 2, argv + argc), "/dev/null", ms);
    struct rusage ru {};
    ::getrusage(RUSAGE_CHILDREN, &ru);
    std::printf("%ld\n", long(ru.ru_maxrss));  // kilobytes on Linux
    return status;
  }
  std::string rol2cmf = BENCH_ROL2CMF, hipd = BENCH_HIPD, hipdBank = BENCH_HIPD_BANK, bank = BENCH_BANK;
  std::string driver = "1.3";
  int reps = 10;
  bool small = false;
  std::string save, saveChanging;  // where to write a synthetic song, and nothing else
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool next = i + 1 < argc;
    if (a == "--rol2cmf" && next) rol2cmf = argv[++i];
    else if (a == "--hipd" && next) hipd = argv[++i];
    else if (a == "--hipd-bank" && next) hipdBank = argv[++i];
    else if (a == "--bank" && next) bank = argv[++i];
    else if (a == "--driver" && next) driver = argv[++i];
    else if (a == "--reps" && next) reps = std::max(1, std::atoi(argv[++i]));
    else if (a == "--small") small = true;
    else if (a == "--save" && next) save = argv[++i];
    else if (a == "--save-changing" && next) saveChanging = argv[++i];
    else {
      std::fprintf(stderr,
                   "usage: bench_rol2cmf [--rol2cmf PATH] [--hipd ROL --hipd-bank BNK] [--bank BNK]\n"
                   "                     [--reps N] [--small] [--driver 1.3|1.1] [--save ROL]\n"
                   "                     [--save-changing ROL]\n");
      return 2;
    }
  }
  if (rol2cmf.empty() || FileSize(rol2cmf) < 0) {
    std::fprintf(stderr, "bench_rol2cmf: no converter at '%s' (--rol2cmf)\n", rol2cmf.c_str());
    return 2;
  }
  if (FileSize(bank) < 0) {
    std::fprintf(stderr, "bench_rol2cmf: no bank at '%s' (--bank)\n", bank.c_str());
    return 2;
  }
  unsigned n = small ? 2000 : 65535;
  if (!save.empty() || !saveChanging.empty()) {
    const std::string& path = save.empty() ? saveChanging : save;
    if (WriteFile(path, rol2cmf::WriteRol(save.empty() ? ChangingRol(n) : SyntheticRol(n)))) return 0;
    std::fprintf(stderr, "bench_rol2cmf: cannot write %s\n", path.c_str());
    return 2;
  }
  char tmpl[] = "/tmp/bench_rol2cmf.XXXXXX";
  if (!::mkdtemp(tmpl)) {
    std::perror("bench_rol2cmf: mkdtemp");
    return 2;
  }
  std::string dir = tmpl;
  std::vector<Input> inputs;
  if (FileSize(hipd) > 0 && FileSize(hipdBank) > 0) inputs.push_back({"HIP_D.ROL", hipd, hipdBank});
  const std::pair<const char*, const char*> synthetic[] = {{"--save", "/LIMITS.ROL"},
                                                           {"--save-changing", "/CHANGING.ROL"}};
  for (const auto& [option, name] : synthetic) {
    const std::string path = dir + name;
    double ms = 0;
    std::vector<std::string> writer = {"/proc/self/exe", option, path};
    if (small) writer.push_back("--small");
    if (Run(writer, dir + "/log", ms) != 0) {
      std::fprintf(stderr, "bench_rol2cmf: cannot write %s\n", path.c_str());
      return 2;
    }
    inputs.push_back({std::string(option == synthetic[0].first ? "synthetic" : "every event differs") + ", " +
                          std::to_string(n) + " of everything",
                      path, bank});
  }

  std::printf("rol2cmf %s, --driver=%s, %d repetitions each (median, fastest)\n", rol2cmf.c_str(), driver.c_str(),
              reps);
  std::printf("%-42s %10s %10s %22s %22s %8s %8s %8s\n", "input", "ROL bytes", "CMF bytes",
              "rol2cmf ms/conversion", "cp ms/copy", "ratio", "peak MB", "x input");
  int failures = 0;
  const std::string copy = dir + "/copy.rol", log = dir + "/log";
  std::vector<double> conversionMs(inputs.size(), 0);
  auto cmfOf = [&dir](size_t i) { return dir + "/out" + std::to_string(i) + ".cmf"; };
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Input& in = inputs[i];
    const std::string out = cmfOf(i);
    std::vector<double> conv, cp;
    int status = 0;
    for (int r = 0; r < reps && status == 0; ++r) {
      double ms = 0;
      status = Run({rol2cmf, "-b", in.bank, "-o", out, "--driver=" + driver, in.rol}, log, ms);
      conv.push_back(ms);
      if (Run({"/bin/cp", in.rol, copy}, dir + "/cplog", ms) != 0) {
        std::fprintf(stderr, "bench_rol2cmf: cp failed\n");
        return 2;
      }
      cp.push_back(ms);
    }
    if (status != 0) {
      std::printf("%-42s %10ld %10s  rol2cmf failed (status %d): %s\n", in.label.c_str(), FileSize(in.rol),
                  "-", status, FirstLine(log).c_str());
      ++failures;
      continue;
    }
    double mc = Median(conv), mp = Median(cp);
    conversionMs[i] = mc;
    double ms = 0;
    Run({"/proc/self/exe", "--peak", rol2cmf, "-b", in.bank, "-o", out, "--driver=" + driver, in.rol},
        dir + "/peak", ms);
    double peak = std::atof(FirstLine(dir + "/peak").c_str()) * 1024.0;
    std::printf("%-42s %10ld %10ld %11.3f %10.3f %11.3f %10.3f %8.2f %8.1f %8.2f\n", in.label.c_str(),
                FileSize(in.rol), FileSize(out), mc, *std::min_element(conv.begin(), conv.end()), mp,
                *std::min_element(cp.begin(), cp.end()), mc / mp, peak / 1e6,
                peak / double(FileSize(in.rol)));
  }
  // --check of each song against its conversion made in memory (which it includes) and
  // against the CMF written above, beside the conversion's time.
  std::printf("%-42s %22s %8s %22s %8s\n", "input", "--check SONG ms", "x conv", "--check SONG CMF ms",
              "x conv");
  for (size_t i = 0; i < inputs.size(); ++i) {
    const Input& in = inputs[i];
    if (conversionMs[i] == 0) continue;
    std::vector<double> inMemory, ofFile;
    int status = 0;
    for (int r = 0; r < reps && status == 0; ++r) {
      double ms = 0;
      status = Run({rol2cmf, "--check", "-b", in.bank, "--driver=" + driver, in.rol}, log, ms);
      inMemory.push_back(ms);
      if (status == 0)
        status = Run({rol2cmf, "--check", "-b", in.bank, "--driver=" + driver, in.rol, cmfOf(i)}, log, ms);
      ofFile.push_back(ms);
    }
    if (status != 0) {
      std::printf("%-42s  rol2cmf --check failed (status %d): %s\n", in.label.c_str(), status,
                  FirstLine(log).c_str());
      ++failures;
      continue;
    }
    std::printf("%-42s %11.3f %10.3f %8.2f %11.3f %10.3f %8.2f\n", in.label.c_str(), Median(inMemory),
                *std::min_element(inMemory.begin(), inMemory.end()), Median(inMemory) / conversionMs[i],
                Median(ofFile), *std::min_element(ofFile.begin(), ofFile.end()),
                Median(ofFile) / conversionMs[i]);
    ::unlink(cmfOf(i).c_str());
  }
  for (size_t i = 0; i < inputs.size(); ++i) ::unlink(cmfOf(i).c_str());
  for (const char* f : {"/LIMITS.ROL", "/CHANGING.ROL", "/copy.rol", "/log", "/cplog", "/peak"})
    ::unlink((dir + f).c_str());
  ::rmdir(dir.c_str());
  return failures ? 1 : 0;
}
