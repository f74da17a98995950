// Small ROL songs and BNK banks built byte by byte for the tests.
#pragma once

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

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

class Bytes {
 public:
  std::vector<uint8_t> out;
  void u8(unsigned v) { out.push_back(static_cast<uint8_t>(v)); }
  void u16(unsigned v) { u8(v & 0xFF), u8(v >> 8 & 0xFF); }
  void u32(uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); }
  void f32(float f) {
    uint32_t b;
    std::memcpy(&b, &f, 4);
    u32(b);
  }
  void text(const std::string& s, size_t n) {
    for (size_t i = 0; i < n; ++i) u8(i < s.size() ? static_cast<unsigned char>(s[i]) : 0);
  }
};

// The file, and the offsets at which its parts end (header, tempo track, and each
// voice's note, timbre, volume and pitch tracks), for truncation tests.
inline std::vector<uint8_t> rol(const Song& s, std::vector<size_t>* boundaries = nullptr) {
  Bytes b;
  b.u16(s.major), b.u16(s.minor);
  b.text("\\roll\\default", 40);
  b.u16(s.tickBeat), b.u16(4), b.u16(0), b.u16(0);
  b.u8(0), b.u8(s.melodic ? 1 : 0);
  b.text("", 90 + 38);
  auto mark = [&]() {
    if (boundaries) boundaries->push_back(b.out.size());
  };
  mark();
  b.text("Tempo", 15);
  b.f32(s.basicTempo);
  b.u16(static_cast<unsigned>(s.tempo.size()));
  for (auto& [t, m] : s.tempo) b.u16(t), b.f32(m);
  mark();
  for (int v = 0; v < s.storedVoices; ++v) {
    const Voice& vo = s.voices[v];
    int sum = 0;
    for (auto& n : vo.notes) sum += n.second;
    b.text("Voix", 15);
    b.u16(vo.declaredTicks >= 0 ? vo.declaredTicks : sum);
    for (auto& [k, d] : vo.notes) b.u16(static_cast<unsigned>(k)), b.u16(d);
    mark();
    b.text("Timbre", 15);
    b.u16(static_cast<unsigned>(vo.timbres.size()));
    for (auto& [t, name] : vo.timbres) b.u16(t), b.text(name, 9), b.u8(0), b.u16(0);
    mark();
    b.text("Volume", 15);
    b.u16(static_cast<unsigned>(vo.volumes.size()));
    for (auto& [t, x] : vo.volumes) b.u16(t), b.f32(x);
    mark();
    b.text("Pitch", 15);
    b.u16(static_cast<unsigned>(vo.pitches.size()));
    for (auto& [t, x] : vo.pitches) b.u16(t), b.f32(x);
    mark();
  }
  return b.out;
}

// A 30-byte BNK data record: mode, voice, 13 modulator and 13 carrier parameters
// (KSL MULT FB AR SL EG DR RR TL AM VIB KSR FM), two waveforms.
using Record = std::array<uint8_t, 30>;

inline Record record(uint8_t tlMod, uint8_t tlCar, uint8_t fb = 0, uint8_t fm = 1) {
  Record r{};
  const uint8_t mod[13] = {1, 1, fb, 15, 2, 1, 3, 4, tlMod, 0, 0, 0, fm};
  const uint8_t car[13] = {0, 1, 0, 14, 3, 1, 2, 5, tlCar, 0, 0, 0, 0};
  std::memcpy(r.data() + 2, mod, 13);
  std::memcpy(r.data() + 15, car, 13);
  return r;
}

inline std::vector<uint8_t> bnk(const std::vector<std::pair<std::string, Record>>& entries, uint32_t nameAt = 28) {
  Bytes b;
  b.u8(1), b.u8(0);
  b.text("ADLIB-", 6);
  size_t n = entries.size();
  b.u16(static_cast<unsigned>(n)), b.u16(static_cast<unsigned>(n));
  b.u32(nameAt), b.u32(static_cast<uint32_t>(nameAt + 12 * n));
  while (b.out.size() < nameAt) b.u8(0);
  for (size_t i = 0; i < n; ++i) b.u16(static_cast<unsigned>(n - 1 - i)), b.u8(1), b.text(entries[i].first, 9);
  for (size_t i = 0; i < n; ++i) {
    const Record& r = entries[n - 1 - i].second;  // data in the opposite order to the names
    b.out.insert(b.out.end(), r.begin(), r.end());
  }
  return b.out;
}

}  // namespace fixtures
