// mkdemo: writes TAMBRILO's own instrument bank (1238.BNK) and the demo songs,
// read from their text scores (demo/songs/*.txt), into a folder. Every
// instrument is our own design and every melody is a traditional tune in the
// public domain, so nothing third-party ships.
//
//   mkdemo DIR SCORE...      writes DIR/1238.BNK and DIR/<NAME>.ROL for each NAME.txt
//   mkdemo --list SCORE...   prints the file names it writes, one a line
//
// Files are written beside their final name and renamed into place, so a
// build interrupted half-way never leaves a truncated song behind.
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "demo/score.h"
#include "platform/atomic_file.h"
#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/formats/rol.h"

namespace {

// ---------------------------------------------------------------- the bank

// Field order: ksl mult fb ar sl eg dr rr tl am vib ksr fm. fb and fm count
// only on the modulator (fm = 1: frequency modulation, 0: additive). The
// single-operator drums (snare, tom, cymbal, hi-hat) sound from the
// modulator's fields; their carrier repeats them so that no field holds junk.
using Op = tambrilo::rol2cmf::BnkOperator;
struct Instrument {
  const char *name;  // upper case, at most 8 characters
  uint8_t mode;      // 0 melodic, 1 percussive
  uint8_t voice;     // percussive: the voice it is meant for (6 BD .. 10 HH)
  Op mod, car;
  uint8_t waveMod, waveCar;
};
const Instrument kInstruments[] = {
    {"PIANO1", 0, 0, {1, 1, 3, 15, 5, 0, 3, 5, 22, 0, 0, 1, 1}, {0, 1, 0, 15, 7, 0, 2, 5, 0, 0, 0, 1, 0}, 0, 0},
    {"BASS1", 0, 0, {0, 0, 5, 15, 3, 1, 4, 8, 18, 0, 0, 0, 1}, {0, 1, 0, 15, 4, 1, 3, 8, 0, 0, 0, 0, 0}, 0, 0},
    {"ORGAN1", 0, 0, {0, 2, 0, 15, 0, 1, 0, 10, 8, 0, 0, 0, 0}, {0, 1, 0, 15, 0, 1, 0, 10, 2, 0, 0, 0, 0}, 0, 0},
    {"FLUTE1", 0, 0, {0, 1, 6, 6, 2, 1, 2, 7, 40, 0, 1, 0, 1}, {0, 1, 0, 7, 1, 1, 1, 7, 0, 0, 1, 0, 0}, 0, 0},
    {"CLARINET", 0, 0, {0, 2, 4, 7, 1, 1, 2, 6, 24, 0, 0, 0, 1}, {0, 1, 0, 7, 1, 1, 1, 6, 0, 0, 0, 0, 0}, 0, 0},
    {"STRINGS1", 0, 0, {0, 1, 5, 5, 1, 1, 1, 5, 26, 0, 1, 0, 1}, {0, 1, 0, 6, 1, 1, 1, 6, 0, 0, 1, 0, 0}, 0, 0},
    {"BRASS1", 0, 0, {0, 1, 6, 7, 2, 1, 3, 6, 22, 0, 0, 0, 1}, {0, 1, 0, 8, 2, 1, 2, 7, 0, 0, 0, 0, 0}, 0, 0},
    {"VIBES1", 0, 0, {0, 4, 0, 15, 6, 0, 5, 4, 30, 1, 0, 0, 1}, {0, 1, 0, 15, 6, 0, 4, 4, 0, 1, 0, 0, 0}, 0, 0},
    {"GUITAR1", 0, 0, {0, 1, 5, 15, 4, 0, 4, 6, 24, 0, 0, 1, 1}, {0, 1, 0, 15, 5, 0, 3, 6, 0, 0, 0, 1, 0}, 0, 0},
    {"HARP1", 0, 0, {0, 2, 3, 15, 5, 0, 4, 5, 32, 0, 0, 0, 1}, {0, 1, 0, 15, 6, 0, 3, 5, 0, 0, 0, 0, 0}, 0, 0},
    {"MARIMBA1", 0, 0, {0, 4, 0, 15, 8, 0, 7, 7, 28, 0, 0, 0, 1}, {0, 1, 0, 15, 8, 0, 6, 7, 0, 0, 0, 0, 0}, 0, 0},
    {"SAX1", 0, 0, {1, 1, 6, 6, 3, 1, 2, 5, 18, 0, 0, 0, 1}, {0, 1, 0, 7, 2, 1, 2, 6, 2, 0, 0, 0, 0}, 0, 1},
    {"BDRUM", 1, 6, {0, 0, 6, 15, 15, 0, 8, 8, 12, 0, 0, 0, 1}, {0, 0, 0, 15, 15, 0, 6, 6, 0, 0, 0, 0, 0}, 0, 0},
    {"SNARE", 1, 7, {0, 2, 0, 15, 15, 0, 7, 7, 0, 0, 0, 0, 1}, {0, 2, 0, 15, 15, 0, 7, 7, 0, 0, 0, 0, 1}, 0, 0},
    {"TOM", 1, 8, {0, 2, 0, 15, 15, 0, 6, 6, 2, 0, 0, 0, 1}, {0, 2, 0, 15, 15, 0, 6, 6, 2, 0, 0, 0, 1}, 0, 0},
    {"CYMBAL", 1, 9, {0, 1, 0, 15, 15, 0, 4, 4, 0, 0, 0, 0, 1}, {0, 1, 0, 15, 15, 0, 4, 4, 0, 0, 0, 0, 1}, 0, 0},
    {"HIHAT", 1, 10, {0, 1, 0, 15, 15, 0, 9, 9, 0, 0, 0, 0, 1}, {0, 1, 0, 15, 15, 0, 9, 9, 0, 0, 0, 0, 1}, 0, 0},
};
constexpr std::size_t kCount = sizeof kInstruments / sizeof kInstruments[0];

// The bank: the name list right after a 28-byte header, the data records in
// the order of the table above.
std::vector<uint8_t> MakeBank() {
  std::vector<tambrilo::rol2cmf::BankEntry> entries;
  for (const Instrument &in : kInstruments)
    entries.push_back({in.name, {in.mode, in.voice, in.mod, in.car, in.waveMod, in.waveCar}});
  return tambrilo::rol2cmf::WriteBnk(entries);
}

// songs/NAME.txt makes NAME.ROL.
std::string RolName(const std::string& scorePath) {
  std::string name = scorePath.substr(scorePath.find_last_of('/') + 1);
  return name.substr(0, name.rfind('.')) + ".ROL";
}

bool WriteFile(const std::string& path, const std::vector<uint8_t>& data) {
  const mode_t mask = umask(0);
  umask(mask);
  if (int err = tambrilo::platform::WriteFileAtomically(path, data, 0666 & ~mask)) {
    std::fprintf(stderr, "mkdemo: cannot write %s: %s\n", path.c_str(), std::strerror(err));
    return false;
  }
  return true;
}

// The ROL file a score makes; a bad score is a bug in it: stop loudly.
bool MakeSong(const std::string& scorePath, const std::string& dir) {
  std::ifstream in(scorePath, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  tambrilo::score::Score s;
  std::string error;
  if (!in || !tambrilo::score::Parse(text.str(), s, error)) {
    std::fprintf(stderr, "mkdemo: %s: %s\n", scorePath.c_str(), in ? error.c_str() : "cannot read it");
    return false;
  }
  return WriteFile(dir + "/" + RolName(scorePath), tambrilo::rol2cmf::WriteRol(tambrilo::score::ToRol(s)));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc >= 2 && std::strcmp(argv[1], "--list") == 0) {
    std::puts("1238.BNK");
    for (int i = 2; i < argc; ++i) std::puts(RolName(argv[i]).c_str());
    return 0;
  }
  if (argc < 2 || argv[1][0] == '-') {
    std::fputs("usage: mkdemo DIR SCORE... | mkdemo --list SCORE...\n", stderr);
    return 2;
  }
  std::string dir = argv[1];
  bool ok = WriteFile(dir + "/1238.BNK", MakeBank());
  for (int i = 2; i < argc; ++i) ok = MakeSong(argv[i], dir) && ok;
  return ok ? 0 : 1;
}
