// ROL song (version 0.4): the header, the tempo track and the voices as stored; read
// and written here.
#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "rol2cmf/formats/result.h"

namespace tambrilo::rol2cmf {

struct RolNote {
  int key = 0;            // 0 = rest, otherwise a MIDI note number (60 = middle C)
  uint32_t duration = 0;  // in ticks
  // A rest or a note of no length sounds nothing.
  bool Sounds() const { return key != 0 && duration > 0; }
  bool operator==(const RolNote&) const = default;
};

// A timbre name as the file holds it: up to 9 bytes (longer ones are cut there, as the
// file cuts them), kept in place, since a large song holds hundreds of thousands.
class TimbreName {
 public:
  static constexpr size_t kCapacity = 9;
  TimbreName() = default;
  TimbreName(std::string_view s) : size_(static_cast<uint8_t>(std::min(s.size(), kCapacity))) {
    std::copy_n(s.data(), size_, text_.data());
  }
  TimbreName(const char* s) : TimbreName(std::string_view(s)) {}
  TimbreName(const std::string& s) : TimbreName(std::string_view(s)) {}
  std::string_view View() const { return {text_.data(), size_}; }
  operator std::string_view() const { return View(); }
  operator std::string() const { return std::string(View()); }
  bool operator==(const TimbreName& o) const {  // the unused bytes are all 0
    static_assert(kCapacity == 9);
    uint64_t a, b;  // the first 8 bytes as a word, then the ninth
    std::memcpy(&a, text_.data(), 8);
    std::memcpy(&b, o.text_.data(), 8);
    return a == b && size_ == o.size_ && text_[8] == o.text_[8];
  }
  bool operator==(std::string_view s) const { return View() == s; }
  bool operator==(const char* s) const { return View() == s; }
  // The bytes folded into one word, for hashing names.
  uint64_t Word() const {
    uint64_t a;
    std::memcpy(&a, text_.data(), 8);
    return a ^
           (static_cast<uint64_t>(static_cast<uint8_t>(text_[8])) << 56 | static_cast<uint64_t>(size_) << 60);
  }
  friend std::ostream& operator<<(std::ostream& os, const TimbreName& n) { return os << n.View(); }

 private:
  std::array<char, kCapacity> text_{};
  uint8_t size_ = 0;
};

struct RolTimbreEvent {
  uint32_t tick = 0;
  TimbreName name;  // looked up ignoring case
  bool operator==(const RolTimbreEvent&) const = default;
};

struct RolValueEvent {
  uint32_t tick = 0;
  float value = 0;  // tempo multiplier, volume (0..1) or pitch variation (0..2, 1 = none)
  bool operator==(const RolValueEvent&) const = default;
};

struct RolVoice {
  // The note track's name up to its NUL; empty for the writer's own "Voix N", which it
  // writes for an empty name.
  std::string name;
  uint32_t declaredTicks = 0;  // the track's own length field (written: 0 = the notes' length)
  std::vector<RolNote> notes;  // sequential: each starts where the previous ended
  std::vector<RolTimbreEvent> timbres;
  std::vector<RolValueEvent> volumes;
  std::vector<RolValueEvent> pitches;

  uint32_t Length() const;  // sum of the note durations
  bool operator==(const RolVoice&) const = default;
};

struct RolSong {
  std::string signature = "\\roll\\default";
  uint16_t tickBeat = 0;
  uint16_t beatMeasure = 0;
  bool melodic = true;  // false: voices 6..10 are BD, SD, TOM, CYM, HH
  float basicTempo = 0;
  std::vector<RolValueEvent> tempo;
  std::vector<RolVoice> voices;  // 11, or 9 for a melodic song whose file ends there

  static constexpr size_t kHeaderSize = 182;
  // The voices the mode plays: 9 melodic, or 6 melodic and 5 drums.
  size_t PlayedVoices() const { return melodic ? 9 : 11; }
  bool operator==(const RolSong&) const = default;
};

// A timbre the song plays, as first spelled, with the voices that play it.
struct UsedTimbre {
  std::string name;
  std::vector<size_t> voices;  // ascending
};
// The timbres a song plays: those of its played voices that sound a note, set before
// the voice's end; one entry for a name in any letter case, in the order first met.
std::vector<UsedTimbre> UsedTimbres(const RolSong& song);

// Parses a whole ROL file. Errors name the part of the file that is wrong.
Result<RolSong> ReadRol(std::span<const uint8_t> data);

// The file for a song, as the composer lays it out (its event counters in the header,
// its track names); ReadRol gives the song back. ends, when given, receives the
// offsets at which the header, the tempo track and each voice's note, timbre, volume
// and pitch tracks end.
std::vector<uint8_t> WriteRol(const RolSong& song, std::vector<size_t>* ends = nullptr);

}  // namespace tambrilo::rol2cmf
