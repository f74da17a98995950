// Where a percussive song's drums lie, in the ROL and in the CMF: voices 6 to 10 of the
// song are the bass drum, snare, tom-tom, cymbal and hi-hat, played in the CMF's rhythm
// mode on channels 11 to 15. Every part reads the layout from here.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace tambrilo::rol2cmf {

// What sounds on a voice or a CMF channel: a melodic voice or one of the drums.
enum class Sound : uint8_t { Melodic, BD, SD, TOM, CYM, HH };

struct DrumPlace {
  Sound sound;
  size_t voice;     // of a percussive ROL
  uint8_t channel;  // of a CMF in rhythm mode
  const char* name;
};
inline constexpr std::array<DrumPlace, 5> kDrums{{
    {Sound::BD, 6, 11, "BD"},
    {Sound::SD, 7, 12, "SD"},
    {Sound::TOM, 8, 13, "TOM"},
    {Sound::CYM, 9, 14, "CYM"},
    {Sound::HH, 10, 15, "HH"},
}};
inline constexpr size_t kFirstDrumVoice = 6;
inline constexpr size_t kTomVoice = 8;

// The drum a voice of a song plays, if it plays one.
inline const DrumPlace* DrumOfVoice(bool melodic, size_t voice) {
  return !melodic && voice >= kFirstDrumVoice && voice < kFirstDrumVoice + kDrums.size()
             ? &kDrums[voice - kFirstDrumVoice]
             : nullptr;
}
inline Sound SoundOfVoice(bool melodic, size_t voice) {
  const DrumPlace* d = DrumOfVoice(melodic, voice);
  return d ? d->sound : Sound::Melodic;
}
// The CMF channel a voice plays on: its own number, or its drum's.
inline uint8_t ChannelOfVoice(bool melodic, size_t voice) {
  const DrumPlace* d = DrumOfVoice(melodic, voice);
  return d ? d->channel : static_cast<uint8_t>(voice);
}
// What sounds on a CMF channel in the given mode.
inline Sound SoundOfChannel(int channel, bool rhythm) {
  for (const DrumPlace& d : kDrums)
    if (rhythm && d.channel == channel) return d.sound;
  return Sound::Melodic;
}

// Every drum but the bass drum sounds in one slot of the chip.
inline bool OneSlot(Sound s) { return s != Sound::Melodic && s != Sound::BD; }

// The key a drum hit sounds at, from its own and the tom-tom's last: the tom-tom's
// channel also tunes the cymbal, and the channel 7 semitones up the snare and hi-hat.
inline int DrumKey(Sound s, int key, int tomKey) {
  switch (s) {
    case Sound::SD:
    case Sound::HH:
      return tomKey + 7 < 107 ? tomKey + 7 : 107;
    case Sound::CYM:
      return tomKey;
    default:
      return key;
  }
}
inline constexpr int kTomKeyAtStart = 36;  // before any tom-tom note

}  // namespace tambrilo::rol2cmf
