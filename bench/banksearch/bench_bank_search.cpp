// bench_bank_search: the peak resident memory of rol2cmf when the song's bank is missing
// and the folder holds many large banks, none of which holds the song's instrument, and
// the length of the error line that says so.
//
//   bench_bank_search [--rol2cmf PATH] [--banks N] [--instruments K] [--small]
//
// Default: 300 banks of 18,700 instruments (786 KB) each; --small: 3 banks of 100, for
// a quick check that the program works. The peak is the converter's, measured by wait4;
// the process this program forks it from counts too, so a few MB is the floor.
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "rol2cmf/bnk.h"
#include "rol2cmf/rol.h"

using namespace tambrilo;

namespace fs = std::filesystem;

namespace {

void Put(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
  std::string program = BENCH_ROL2CMF;
  unsigned banks = 300, instruments = 18700;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    if (a == "--rol2cmf" && i + 1 < argc) program = argv[++i];
    else if (a == "--banks" && i + 1 < argc) banks = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (a == "--instruments" && i + 1 < argc) instruments = static_cast<unsigned>(std::atoi(argv[++i]));
    else if (a == "--small") banks = 3, instruments = 100;
    else
      return std::fprintf(
                 stderr,
                 "usage: bench_bank_search [--rol2cmf PATH] [--banks N] [--instruments K] [--small]\n"),
             2;
  }
  char templ[] = "/tmp/bench_bank_search_XXXXXX";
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
  const pid_t pid = ::fork();
  if (pid == 0) {
    if (::chdir(dir.c_str()) != 0) _exit(127);
    std::freopen(err.c_str(), "w", stderr);
    ::execl(program.c_str(), program.c_str(), "SONG.ROL", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  struct rusage usage {};
  if (pid < 0 || ::wait4(pid, &status, 0, &usage) != pid) return std::perror("failed: wait4"), 1;
  std::error_code ec;
  const auto errBytes = fs::file_size(err, ec);
  std::printf("%u banks of %zu bytes: peak %.1f MB, status %d, error line %llu bytes\n", banks, bankBytes,
              static_cast<double>(usage.ru_maxrss) / 1024.0, WIFEXITED(status) ? WEXITSTATUS(status) : -1,
              static_cast<unsigned long long>(errBytes));
  fs::remove_all(dir, ec);
  return 0;
}
