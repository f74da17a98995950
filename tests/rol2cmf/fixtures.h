// Small ROL songs and BNK banks for the tests, written by the converter's own writers
// (a version other than 0.4 patched in after).
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/formats/rol.h"

namespace fixtures {

struct Voice {
  std::vector<std::pair<int, int>> notes;  // key (0 = rest), duration
  std::vector<std::pair<int, std::string>> timbres;
  std::vector<std::pair<int, float>> volumes, pitches;
  int declaredTicks = -1;  // -1: the sum of the durations
};

struct Song {
  uint16_t major = 0, minor = 4;
  uint16_t tickBeat = 4;
  bool melodic = true;
  float basicTempo = 120;
  std::vector<std::pair<int, float>> tempo;
  std::array<Voice, 11> voices;
  int storedVoices = 11;
};

inline tambrilo::rol2cmf::RolSong ToRolSong(const Song& s) {
  tambrilo::rol2cmf::RolSong r;
  r.tickBeat = s.tickBeat;
  r.beatMeasure = 4;
  r.melodic = s.melodic;
  r.basicTempo = s.basicTempo;
  auto values = [](const std::vector<std::pair<int, float>>& from) {
    std::vector<tambrilo::rol2cmf::RolValueEvent> to;
    for (auto& [t, x] : from) to.push_back({static_cast<uint32_t>(t), x});
    return to;
  };
  r.tempo = values(s.tempo);
  for (int v = 0; v < s.storedVoices; ++v) {
    const Voice& vo = s.voices[v];
    tambrilo::rol2cmf::RolVoice& rv = r.voices.emplace_back();
    rv.declaredTicks = vo.declaredTicks >= 0 ? static_cast<uint32_t>(vo.declaredTicks) : 0;
    for (auto& [k, d] : vo.notes) rv.notes.push_back({k, static_cast<uint32_t>(d)});
    for (auto& [t, name] : vo.timbres) rv.timbres.push_back({static_cast<uint32_t>(t), name});
    rv.volumes = values(vo.volumes);
    rv.pitches = values(vo.pitches);
  }
  return r;
}

// The file, and the offsets at which its parts end (header, tempo track, and each
// voice's note, timbre, volume and pitch tracks), for truncation tests.
inline std::vector<uint8_t> Rol(const Song& s, std::vector<size_t>* boundaries = nullptr) {
  std::vector<uint8_t> out = tambrilo::rol2cmf::WriteRol(ToRolSong(s), boundaries);
  out[0] = s.major & 0xFF, out[1] = s.major >> 8, out[2] = s.minor & 0xFF, out[3] = s.minor >> 8;
  return out;
}

// A 30-byte BNK data record: mode, voice, 13 modulator and 13 carrier parameters
// (KSL MULT FB AR SL EG DR RR TL AM VIB KSR FM), two waveforms.
using Record = std::array<uint8_t, 30>;

inline Record MakeRecord(uint8_t tlMod, uint8_t tlCar, uint8_t fb = 0, uint8_t fm = 1) {
  Record r{};
  const uint8_t mod[13] = {1, 1, fb, 15, 2, 1, 3, 4, tlMod, 0, 0, 0, fm};
  const uint8_t car[13] = {0, 1, 0, 14, 3, 1, 2, 5, tlCar, 0, 0, 0, 0};
  std::memcpy(r.data() + 2, mod, 13);
  std::memcpy(r.data() + 15, car, 13);
  return r;
}

inline std::vector<uint8_t> Bnk(const std::vector<std::pair<std::string, Record>>& entries,
                                uint32_t nameAt = 28) {
  std::vector<tambrilo::rol2cmf::BankEntry> e;
  for (auto& [name, r] : entries) e.push_back({name, tambrilo::rol2cmf::DecodeBnkRecord(r)});
  return tambrilo::rol2cmf::WriteBnk(e, nameAt);
}

}  // namespace fixtures
