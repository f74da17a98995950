// bench_rol2cmf_cli: what rol2cmf's command line costs where its inputs are large.
//
//   bench_rol2cmf_cli [--rol2cmf PATH] [--banks N] [--instruments K] [--parts P] [--small]
//
// The bank search: the peak resident memory of rol2cmf when the song's bank is missing
// and the folder holds many large banks, none of which holds the song's instrument, and
// the length of the error line that says so. Default: 300 banks of 18,700 instruments
// (786 KB) each. Then a FILE of P folder parts that do not exist (default 16,000), which
// every part of the path is looked up for ignoring case, and one of P parts "./": the
// peak and the time of each.
// --small: 3 banks of 100 and 100 parts, for a quick check that the program works. The
// peak is the converter's, measured by wait4; the process this program forks it from
// counts too, so a few MB is the floor.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/formats/rol.h"

using namespace tambrilo;

namespace fs = std::filesystem;

namespace {

void Put(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

struct Run {
  int status = -1;
  double peakMb = 0, seconds = 0;
};

// rol2cmf with args in dir, its standard error into err.
Run RunIn(const std::string& program, const fs::path& dir, const std::vector<std::string>& args,
          const fs::path& err) {
  std::vector<char*> argv{const_cast<char*>(program.c_str())};
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0 || !std::freopen(err.c_str(), "w", stderr)) _exit(127);
    ::execv(program.c_str(), argv.data());
    _exit(127);
  }
  Run r;
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return std::perror("failed: wait4"), r;
  r.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  r.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  r.peakMb = static_cast<double>(usage.ru_maxrss) / 1024.0;
  return r;
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = BENCH_ROL2CMF;
  unsigned banks = 300, instruments = 18700, parts = 16000;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rol2cmf" && i + 1 < argc) program = argv[++i];
    else if (a == "--banks" && i + 1 < argc) banks = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (a == "--instruments" && i + 1 < argc) instruments = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (a == "--parts" && i + 1 < argc) parts = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (a == "--small") banks = 3, instruments = 100, parts = 100;
    else
      return std::fprintf(
                 stderr,
                 "usage: bench_rol2cmf_cli [--rol2cmf PATH] [--banks N] [--instruments K] [--parts P] "
                 "[--small]\n"),
             2;
  }
  char templ[] = "/tmp/bench_rol2cmf_cli_XXXXXX";
  if (!::mkdtemp(templ)) return std::perror("failed: mkdtemp"), 1;
  const fs::path dir = templ;

  rol2cmf::RolSong song;
  song.tickBeat = 4, song.beatMeasure = 4, song.basicTempo = 120;
  song.voices.resize(11);
  song.voices[0].notes = {{60, 4}};
  song.voices[0].timbres = {{0, "NOWHERE"}};
  Put(dir / "SONG.ROL", rol2cmf::WriteRol(song));
  std::vector<rol2cmf::BankEntry> entries(instruments);
  size_t bankBytes = 0;
  for (unsigned b = 0; b < banks; ++b) {
    for (unsigned k = 0; k < instruments; ++k)
      entries[k].name = "I" + std::to_string(b % 7) + std::to_string(k);
    const std::vector<uint8_t> bytes = rol2cmf::WriteBnk(entries);
    bankBytes = bytes.size();
    char name[32];
    std::snprintf(name, sizeof name, "B%04u.BNK", b);
    Put(dir / name, bytes);
  }
  entries = {};

  const fs::path err = dir / "err.txt";
  const Run banksRun = RunIn(program, dir, {"SONG.ROL"}, err);
  std::error_code ec;
  std::printf("%u banks of %zu bytes: peak %.1f MB, status %d, error line %llu bytes\n", banks, bankBytes,
              banksRun.peakMb, banksRun.status, static_cast<unsigned long long>(fs::file_size(err, ec)));
  std::string deep;
  for (unsigned i = 0; i < parts; ++i) deep += "Nosuch/";
  const Run deepRun = RunIn(program, dir, {deep + "SONG.ROL"}, err);
  std::printf("%u missing folder parts: peak %.1f MB, %.3f s, status %d\n", parts, deepRun.peakMb,
              deepRun.seconds, deepRun.status);
  // Parts that all exist, up to the system's limit on a path's length.
  std::string here;
  for (unsigned i = 0; i < parts; ++i) here += "./";
  const Run hereRun = RunIn(program, dir, {here + "SONG.ROL"}, err);
  std::printf("%u folder parts \"./\": peak %.1f MB, %.3f s, status %d\n", parts, hereRun.peakMb,
              hereRun.seconds, hereRun.status);
  fs::remove_all(dir, ec);
  return 0;
}
