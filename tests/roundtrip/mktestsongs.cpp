// mktestsongs: writes the round-trip harness's own inputs, EDGES.ROL,
// LONG.ROL and WIDE.ROL with its bank WIDE.BNK, into a folder. Not music:
// inputs that press on the places where a converter can go wrong.
//
//   mktestsongs DIR
#include <sys/stat.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "demo/score.h"
#include "platform/atomic_file.h"
#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/formats/rol.h"

using namespace tambrilo;

namespace {

// Notes in the score notation; a bad one is a bug in this file: stop loudly.
void Add(score::Voice& v, const std::string& notes) {
  std::string error;
  if (!score::AddNotes(v, notes, error)) {
    std::fprintf(stderr, "mktestsongs: %s\n", error.c_str());
    std::exit(2);
  }
}

// Deterministic pseudo-random numbers, the same on every machine.
struct Lcg {
  uint32_t x;
  unsigned Next(unsigned n) {
    x = x * 1664525u + 1013904223u;
    return (x >> 8) % n;
  }
};

// Percussive mode: timbre names in any letter case and one the bank lacks,
// the same key struck again and again, one-tick notes, a volume change on
// every note, bends at note starts (one beyond half a semitone) and in the
// middle of notes, pitch events on drum voices (which the ROL player
// ignores), tom notes that move the snare's and hi-hat's pitch, all five
// drums at once, and a tempo change every bar.
score::Score Edges() {
  score::Score s;
  s.melodic = false;
  s.tickBeat = 8;
  s.tempo = 90;
  score::Voice &v0 = s.voices[0];
  Add(v0, "C5:1 C5:1 C5:1 C5:1 C5:4 R:8 D5:1 E5:1 D5:1 E5:1 D5:12 | G4:16 | A4:8 A4:8 | B4:6 R:2 C5:8 |");
  Add(v0, "C5:1 C5:1 C5:1 C5:1 C5:4 R:8 D5:1 E5:1 D5:1 E5:1 D5:12 | G4:16 | A4:8 A4:8 | B4:6 R:2 C5:8 |");
  v0.timbres = {{0, "piano1"}, {32, "Flute1"}, {64, "SAX1"}, {72, "sax1"}, {96, "PIANO1"}};
  v0.pitches = {{0, 1.0f}, {32, 1.45f}, {36, 1.0f}, {48, 0.55f}, {56, 1.0f}, {80, 0.3f}, {88, 1.0f}, {104, 1.25f}};
  score::Voice &v1 = s.voices[1];  // an instrument the bank lacks: silent for every player
  Add(v1, "C3:16 G2:16 C3:16 G2:16 C3:16 G2:16 C3:16 G2:16");
  v1.timbres = {{0, "NOSUCH"}, {64, "BASS1"}};
  score::Voice &v2 = s.voices[2];  // a new volume for every note
  Lcg rnd{7};
  for (int t = 0; t < 128; t += 4) {
    Add(v2, "E4:4");
    v2.volumes.push_back({t, float(1 + rnd.Next(100)) / 100.0f});
  }
  v2.timbres = {{0, "STRINGS1"}, {50, "ORGAN1"}};  // the change falls inside a note
  score::Voice &v3 = s.voices[3];  // the range of keys players agree on
  Add(v3, "C1:8 C2:8 C3:8 C4:8 C5:8 C6:8 B7:8 R:8 B7:8 A7:8 C1:8 D1:8 R:32");
  v3.timbres = {{0, "MARIMBA1"}};
  v3.volumes = {{0, 0.7f}, {50, 0.3f}, {51, 0.9f}};  // changes inside a note
  score::Voice &bd = s.voices[6], &sd = s.voices[7], &tom = s.voices[8], &cym = s.voices[9], &hh = s.voices[10];
  for (int bar = 0; bar < 8; ++bar) {
    Add(bd, bar % 2 ? "C2:2 R:6 G1:2 R:6" : "C2:2 R:2 C2:1 C2:1 R:10");
    Add(tom, bar % 2 ? "A2:2 R:6 D3:2 R:6" : "G3:2 R:6 C3:2 R:6");
    Add(sd, "R:4 D4:2 R:6 D4:1 D4:1 R:2");
    Add(cym, "R:8 C4:4 R:4");
    Add(hh, "R:2 F#4:1 R:1 F#4:1 R:1 F#4:1 R:1 R:2 F#4:1 R:1 F#4:1 R:1 F#4:1 R:1");
  }
  Add(bd, "C2:4");  // the last tick: all five at once
  Add(sd, "D4:4");
  Add(tom, "E3:4");
  Add(cym, "C4:4");
  Add(hh, "F#4:4");
  bd.timbres = {{0, "bdrum"}};
  sd.timbres = {{0, "SNARE"}};
  tom.timbres = {{0, "TOM"}};
  cym.timbres = {{0, "CYMBAL"}};
  hh.timbres = {{0, "HiHat"}};
  sd.pitches = {{0, 1.0f}, {20, 1.5f}, {40, 0.5f}};
  tom.pitches = {{0, 0.8f}};
  hh.volumes = {{0, 0.9f}, {19, 0.55f}, {66, 0.6f}};
  for (int bar = 0; bar < 8; ++bar) s.tempos.push_back({bar * 16, bar % 2 ? 0.85f : 1.2f + 0.1f * float(bar)});
  return s;
}

// Melodic mode, nine voices, nearly the longest song AdPlug's ROL player can
// count (32000 ticks, about eight minutes), a tempo change every 97 ticks and
// note lengths that fall between CMF ticks: any error that accumulates over
// a long song shows at its end.
score::Score LongSong() {
  score::Score s;
  s.melodic = true;
  s.tickBeat = 24;
  s.tempo = 140;
  const int length = 32000;
  const int lengths[9] = {5, 7, 11, 13, 17, 19, 23, 29, 31};
  const char *timbres[9] = {"PIANO1", "BASS1", "ORGAN1", "FLUTE1", "CLARINET", "STRINGS1", "BRASS1", "VIBES1", "HARP1"};
  for (int v = 0; v < 9; ++v) {
    score::Voice &voice = s.voices[v];
    Lcg rnd{uint32_t(v + 1)};
    int t = 0;
    while (t < length) {
      int d = std::min(lengths[v] + int(rnd.Next(5)), length - t);
      int key = 36 + 3 * v + int(rnd.Next(24));
      voice.notes.push_back({rnd.Next(6) == 0 ? 0 : key, d});
      t += d;
    }
    voice.timbres = {{0, timbres[v]}};
    voice.volumes = {{0, 0.5f + 0.05f * float(v)}};
  }
  Lcg rnd{99};
  for (int t = 0; t < length; t += 97) s.tempos.push_back({t, 0.3f + float(rnd.Next(271)) / 100.0f});
  return s;
}

// A bank whose records hold values beyond their fields' widths, as real banks do,
// where the ROL player's packing of them into registers differs from masking each
// field: every field that can spill into a neighbour does, in some record.
std::vector<rol2cmf::BankEntry> WideBank() {
  rol2cmf::BnkOperator plain;
  plain.mult = 1, plain.ar = 15, plain.sl = 2, plain.eg = 1, plain.dr = 4, plain.rr = 5, plain.tl = 10;
  rol2cmf::BnkInstrument melodic;
  melodic.mod = plain;
  melodic.mod.mult = 0x31;  // into KSR and EG
  melodic.mod.vib = 2;      // into AM
  melodic.mod.ksr = 0x1A;   // into EG, VIB, AM
  melodic.mod.tl = 0x4A;    // into KSL
  melodic.mod.ar = 12;
  melodic.mod.dr = 0x15;  // into AR
  melodic.mod.rr = 0x4F;  // into SL
  melodic.mod.fb = 2;
  melodic.mod.fm = 3;  // into feedback
  melodic.car = plain;
  melodic.car.eg = 6;  // into VIB and AM
  melodic.car.tl = 0x8C;
  melodic.car.mult = 0x42;
  melodic.car.fb = 0xFF, melodic.car.fm = 0xFF;  // unused: no warning of their own
  melodic.waveMod = 6, melodic.waveCar = 0xBD;
  rol2cmf::BnkInstrument bd = melodic;
  bd.mode = 1, bd.voice = 6;
  bd.mod.fm = 0xBD;
  bd.car.rr = 0x1B;
  rol2cmf::BnkInstrument drum;  // a single slot: the modulator counts, the carrier not
  drum.mode = 1, drum.voice = 7;
  drum.mod = plain;
  drum.mod.ar = 10;
  drum.mod.mult = 0x23, drum.mod.eg = 2, drum.mod.tl = 0x50, drum.mod.dr = 0x17, drum.mod.rr = 0x34;
  drum.waveMod = 5;
  drum.car = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
  rol2cmf::BnkInstrument inRange;
  inRange.mod = plain;
  inRange.car = plain;
  rol2cmf::BnkInstrument unused = melodic;  // never played: no warning
  unused.mod.vib = 0xBD;
  return {{"WIDE", melodic}, {"WIDEBD", bd}, {"WIDEDRUM", drum}, {"PLAIN", inRange}, {"UNUSED", unused}};
}

// Percussive mode, every voice on a record of that bank: WIDE on two melodic voices
// and WIDEDRUM on the four single-slot drums (each warned of once), PLAIN after WIDE
// on one voice.
score::Score Wide() {
  score::Score s;
  s.melodic = false;
  s.tickBeat = 4;
  s.tempo = 120;
  Add(s.voices[0], "C4:4 E4:4 G4:4 C5:4 | C4:4 E4:4 G4:4 C5:4 |");
  s.voices[0].timbres = {{0, "WIDE"}, {16, "PLAIN"}};
  Add(s.voices[1], "C3:8 G2:8 | C3:8 G2:8 |");
  s.voices[1].timbres = {{0, "wide"}};
  s.voices[1].volumes = {{0, 0.6f}};
  Add(s.voices[6], "C2:2 R:6 C2:2 R:6 | C2:2 R:6 C2:2 R:6 |");
  s.voices[6].timbres = {{0, "WIDEBD"}};
  Add(s.voices[8], "R:2 G3:2 R:4 C3:2 R:6 | R:2 G3:2 R:4 C3:2 R:6 |");
  for (int v : {7, 9, 10}) Add(s.voices[v], "R:4 D4:2 R:10 | R:4 D4:2 R:10 |");
  for (int v : {7, 8, 9, 10}) s.voices[v].timbres = {{0, "WIDEDRUM"}};
  return s;
}

bool WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  const mode_t mask = umask(0);
  umask(mask);
  if (int err = platform::WriteFileAtomically(path, bytes, 0666 & ~mask)) {
    std::fprintf(stderr, "mktestsongs: cannot write %s: %s\n", path.c_str(), std::strerror(err));
    return false;
  }
  return true;
}

bool WriteSong(const std::string& path, const score::Score& s) {
  return WriteBytes(path, rol2cmf::WriteRol(score::ToRol(s)));
}

}  // namespace

int main(int argc, char **argv) {
  if (argc != 2 || argv[1][0] == '-') {
    std::fputs("usage: mktestsongs DIR\n", stderr);
    return 2;
  }
  const std::string dir = argv[1];
  bool ok = WriteSong(dir + "/EDGES.ROL", Edges());
  ok = WriteSong(dir + "/LONG.ROL", LongSong()) && ok;
  ok = WriteSong(dir + "/WIDE.ROL", Wide()) && ok;
  const std::vector<rol2cmf::BankEntry> wide = WideBank();
  ok = WriteBytes(dir + "/WIDE.BNK", rol2cmf::WriteBnk(wide)) && ok;
  return ok ? 0 : 1;
}
