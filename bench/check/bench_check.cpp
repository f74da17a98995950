// bench_check: the peak resident memory of rol2cmf --check against the sizes of the
// song and the CMF it compares, on the inputs that press on it:
//
//   bench_check [--rol2cmf PATH] [--writer PATH] [--bank BNK] [--small]
//
// - a crafted CMF of note-ons and note-offs at delta 0 (60 MB; --small: 1 MB) against
//   a song of four notes;
// - the song at the format's limits that bench_rol2cmf writes (--small: its small
//   one), against its conversion made in memory and against the CMF file of it.
// Each --check runs in a child of a fresh copy of this program (--peak), so that its
// peak counts no more of the parent than that copy's few MB.
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "rol2cmf/formats/rol.h"

using namespace tambrilo;

namespace {

long FileSize(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? long(st.st_size) : -1;
}

// Runs argv with its output thrown away; the exit status, -1 if it could not start.
int Run(const std::vector<std::string>& args) {
  std::fflush(stdout);
  const pid_t pid = ::fork();
  if (pid < 0) return -1;
  if (pid == 0) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    FILE* null = std::freopen("/dev/null", "w", stdout);
    (void)null;
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {}
  return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// A CMF 1.1 of one instrument whose music is note-ons and note-offs of channel 0 at
// delta 0, running status, to about `bytes` bytes; written in pieces.
bool WriteCraftedCmf(const std::string& path, size_t bytes) {
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  std::vector<uint8_t> head(0x28 + 16, 0);
  std::memcpy(head.data(), "CTMF", 4);
  head[4] = 1, head[5] = 1;            // version 1.1
  head[6] = 0x28, head[7] = 0;         // instruments
  head[8] = 0x28 + 16, head[9] = 0;    // music
  head[0x0A] = 120, head[0x0C] = 120;  // ticks a quarter, ticks a second
  head[0x24] = 1;                      // one instrument
  head[0x28 + 6] = 0xF0;               // a quick attack, so that it sounds
  head[0x28 + 7] = 0xF0;
  bool ok = std::fwrite(head.data(), 1, head.size(), f) == head.size();
  const uint8_t start[] = {0x00, 0x90, 60, 100};
  ok = ok && std::fwrite(start, 1, sizeof start, f) == sizeof start;
  std::vector<uint8_t> piece;
  for (int i = 0; i < 1 << 16; ++i) piece.insert(piece.end(), {0x00, 60, 0, 0x00, 60, 100});
  for (size_t written = head.size() + sizeof start; ok && written < bytes; written += piece.size())
    ok = std::fwrite(piece.data(), 1, piece.size(), f) == piece.size();
  const uint8_t end[] = {0x00, 60, 0, 0x00, 0xFF, 0x2F, 0x00};
  ok = ok && std::fwrite(end, 1, sizeof end, f) == sizeof end;
  return std::fclose(f) == 0 && ok;
}

bool WriteSmallSong(const std::string& path) {
  rol2cmf::RolSong s;
  s.tickBeat = 4, s.beatMeasure = 4, s.basicTempo = 120;
  s.voices.resize(11);
  s.voices[0].notes = {{60, 4}, {62, 4}, {64, 4}, {65, 4}};
  s.voices[0].timbres = {{0, "PIANO1"}};
  const std::vector<uint8_t> bytes = rol2cmf::WriteRol(s);
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  bool ok = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  return std::fclose(f) == 0 && ok;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::strcmp(argv[1], "--peak") == 0) {
    const int status = Run(std::vector<std::string>(argv + 2, argv + argc));
    struct rusage ru {};
    ::getrusage(RUSAGE_CHILDREN, &ru);
    std::printf("%ld %d\n", long(ru.ru_maxrss), status);  // kilobytes on Linux
    return 0;
  }
  std::string rol2cmf = BENCH_ROL2CMF, writer = BENCH_SONG_WRITER, bank = BENCH_BANK;
  bool small = false;
  for (int i = 1; i < argc; ++i) {
    const std::string a = argv[i];
    const bool next = i + 1 < argc;
    if (a == "--rol2cmf" && next) rol2cmf = argv[++i];
    else if (a == "--writer" && next) writer = argv[++i];
    else if (a == "--bank" && next) bank = argv[++i];
    else if (a == "--small") small = true;
    else {
      std::fprintf(stderr, "usage: bench_check [--rol2cmf PATH] [--writer PATH] [--bank BNK] [--small]\n");
      return 2;
    }
  }
  char tmpl[] = "/tmp/bench_check.XXXXXX";
  if (!::mkdtemp(tmpl)) return std::perror("mkdtemp"), 1;
  const std::string dir = tmpl;
  const std::string song = dir + "/SONG.ROL", crafted = dir + "/CRAFTED.CMF", limits = dir + "/LIMITS.ROL",
                    limitsCmf = dir + "/LIMITS.CMF";
  bool ok = WriteSmallSong(song) && WriteCraftedCmf(crafted, small ? (1u << 20) : (60u << 20));
  std::vector<std::string> save = {writer, "--save", limits};
  if (small) save.insert(save.begin() + 1, "--small");
  ok = ok && Run(save) == 0 && Run({rol2cmf, "-q", "-b", bank, "-o", limitsCmf, limits}) == 0;
  if (!ok) {
    std::fprintf(stderr, "bench_check: the inputs could not be made: failed\n");
    return 1;
  }
  struct Case {
    const char* label;
    std::string song, cmf;
  } cases[] = {
      {"crafted CMF, note-ons at delta 0", song, crafted},
      {"the song at the limits, in memory", limits, ""},
      {"the song at the limits, its CMF", limits, limitsCmf},
  };
  std::printf("%-36s %9s %9s %9s %8s\n", "rol2cmf --check of", "song MB", "CMF MB", "peak MB", "x inputs");
  int failed = 0;
  for (const Case& c : cases) {
    std::vector<std::string> args = {
        "/proc/self/exe", "--peak", rol2cmf, "--check", "-q", "-b", bank, c.song};
    if (!c.cmf.empty()) args.push_back(c.cmf);
    const std::string out = dir + "/peak";
    // The peak and the status, from the fresh copy's output.
    std::fflush(stdout);
    const pid_t pid = ::fork();
    if (pid == 0) {
      if (!std::freopen(out.c_str(), "w", stdout)) ::_exit(127);
      std::vector<char*> argvCopy;
      for (const std::string& a : args) argvCopy.push_back(const_cast<char*>(a.c_str()));
      argvCopy.push_back(nullptr);
      ::execv("/proc/self/exe", argvCopy.data());
      ::_exit(127);
    }
    int st = 0;
    while (::waitpid(pid, &st, 0) < 0) {}
    long kb = 0;
    int status = -1;
    if (FILE* f = std::fopen(out.c_str(), "r")) {
      if (std::fscanf(f, "%ld %d", &kb, &status) != 2) status = -1;
      std::fclose(f);
    }
    // The CMF made in memory counts at the size the conversion writes.
    const double songMb = FileSize(c.song) / 1e6;
    const double cmfMb = FileSize(c.cmf.empty() ? limitsCmf : c.cmf) / 1e6;
    const double peakMb = kb * 1024.0 / 1e6;
    if (status != 0) {
      std::printf("%-36s check failed (status %d)\n", c.label, status);
      ++failed;
      continue;
    }
    std::printf("%-36s %9.1f %9.1f %9.1f %8.2f\n", c.label, songMb, cmfMb, peakMb, peakMb / (songMb + cmfMb));
  }
  for (const char* f : {"/SONG.ROL", "/CRAFTED.CMF", "/LIMITS.ROL", "/LIMITS.CMF", "/peak"})
    ::unlink((dir + f).c_str());
  ::rmdir(dir.c_str());
  return failed ? 1 : 0;
}
