#include "rol2cmf/formats/rol.h"

#include <algorithm>
#include <cmath>
#include <map>

#include "platform/ascii.h"
#include "rol2cmf/formats/bytes.h"

namespace tambrilo::rol2cmf {

uint32_t RolVoice::Length() const {
  uint32_t sum = 0;
  for (const RolNote& n : notes) sum += n.duration;
  return sum;
}

namespace {

// The sections of the file, in its order: the header, the tempo track, then for each
// voice its note, timbre, volume and pitch tracks. Each reader takes its section from
// where the previous one stopped and, when the section is wrong, leaves the reason in
// error: one line naming the track. The runs of records are read through a copy of the
// reader, which the growing vectors cannot touch, so that its position stays in a
// register; the copy is put back when the run ends.

constexpr size_t kTrackName = 15;
constexpr size_t kNoteSize = 4;          // u16 key, u16 duration
constexpr size_t kTimbreEventSize = 14;  // u16 tick, 9-byte name, a filler byte, u16 unused
constexpr size_t kValueEventSize = 6;    // u16 tick, float value

std::string At(const ByteReader& r) { return " (at byte " + std::to_string(r.Pos()) + ")"; }

// The 182-byte header: the version (0.4 only), the signature, ticks a beat, beats a
// measure and the mode.
bool ReadHeader(ByteReader& r, RolSong& song, std::string& error) {
  if (r.Size() < 4) {
    error = "not a ROL song: only " + std::to_string(r.Size()) + " bytes";
    return false;
  }
  const uint16_t major = r.U16(), minor = r.U16();
  if (major != 0 || minor != 4) {
    error = "not a ROL song of version 0.4 (version field " + std::to_string(major) + "." +
            std::to_string(minor) + ")";
    return false;
  }
  if (r.Size() < RolSong::kHeaderSize) {
    error = "truncated in the header (" + std::to_string(r.Size()) + " of " +
            std::to_string(RolSong::kHeaderSize) + " bytes)";
    return false;
  }
  song.signature = r.Text(40);
  song.tickBeat = r.U16();
  song.beatMeasure = r.U16();
  r.Skip(4);  // editor scales
  r.Skip(1);  // reserved
  song.melodic = r.U8() != 0;
  r.Seek(RolSong::kHeaderSize);  // the editor's counters, which the tracks make redundant
  if (song.tickBeat == 0) {
    error = "ticks per beat is 0";
    return false;
  }
  return true;
}

// Every track starts with a 15-byte name whose bytes after the NUL may be anything.
bool SkipName(ByteReader& r, std::string& error, const std::string& what) {
  if (!r.Has(kTrackName)) {
    error = "truncated in the " + what + At(r);
    return false;
  }
  r.Skip(kTrackName);
  return true;
}

// Reads "u16 count, count records of recordSize bytes", checking that the records are
// all there before anything is allocated for them.
bool ReadCount(ByteReader& r, size_t recordSize, uint16_t& count, std::string& error,
               const std::string& what) {
  if (!r.Has(2)) {
    error = "truncated in the " + what + At(r);
    return false;
  }
  count = r.U16();
  if (!r.Has(static_cast<size_t>(count) * recordSize)) {
    error = what + ": " + std::to_string(count) + " events run past the end of the file" + At(r);
    return false;
  }
  return true;
}

// The note track's name the composer gives a voice.
std::string DefaultVoiceName(size_t v) { return (v < 10 ? "Voix  " : "Voix ") + std::to_string(v); }

// A count of 6-byte events (u16 tick, float value), each a number.
bool ReadValueEvents(ByteReader& r, std::vector<RolValueEvent>& out, std::string& error,
                     const std::string& what) {
  uint16_t count = 0;
  if (!ReadCount(r, kValueEventSize, count, error, what)) return false;
  out.reserve(count);
  ByteReader in = r;
  for (uint16_t i = 0; i < count; ++i) {
    RolValueEvent e;
    e.tick = in.U16();
    e.value = in.F32();
    if (!std::isfinite(e.value)) {
      r = in;
      error = what + ": event " + std::to_string(i) + " holds no number" + At(r);
      return false;
    }
    out.push_back(e);
  }
  r = in;
  return true;
}

// The tempo track: name, the basic tempo (beats a minute), the multipliers.
bool ReadTempoTrack(ByteReader& r, RolSong& song, std::string& error) {
  if (!SkipName(r, error, "tempo track") || !r.Has(4)) {
    error = "truncated in the tempo track" + At(r);
    return false;
  }
  song.basicTempo = r.F32();
  if (!std::isfinite(song.basicTempo) || song.basicTempo <= 0) {
    error = "the basic tempo is not a positive number";
    return false;
  }
  return ReadValueEvents(r, song.tempo, error, "tempo track");
}

// The note track: name, the track's length in ticks, then notes until their durations
// reach it.
bool ReadNoteTrack(ByteReader& r, RolVoice& voice, std::string& error, size_t v) {
  const std::string name = "voice " + std::to_string(v);
  if (!r.Has(kTrackName + 2)) {
    error = "truncated in the note track of " + name + At(r);
    return false;
  }
  voice.name = r.Text(kTrackName);
  if (voice.name == DefaultVoiceName(v)) voice.name.clear();
  voice.declaredTicks = r.U16();
  voice.notes.reserve(std::min<size_t>(voice.declaredTicks, r.Left() / kNoteSize));
  ByteReader in = r;
  for (uint32_t sum = 0; sum < voice.declaredTicks;) {
    if (!in.Has(kNoteSize)) {
      r = in;
      error = "the notes of " + name + " run past the end of the file" + At(r);
      return false;
    }
    RolNote n;
    n.key = static_cast<int16_t>(in.U16());
    n.duration = in.U16();
    sum += n.duration;
    voice.notes.push_back(n);
  }
  r = in;
  return true;
}

// The timbre track: name, a count of events naming the instrument from their tick on.
bool ReadTimbreTrack(ByteReader& r, RolVoice& voice, std::string& error, const std::string& what) {
  uint16_t count = 0;
  if (!SkipName(r, error, what) || !ReadCount(r, kTimbreEventSize, count, error, what)) return false;
  voice.timbres.reserve(count);
  ByteReader in = r;
  for (uint16_t k = 0; k < count; ++k) {
    RolTimbreEvent e;
    e.tick = in.U16();
    e.name = in.TextView(TimbreName::kCapacity);
    in.Skip(kTimbreEventSize - 2 - TimbreName::kCapacity);  // the filler and the unused index
    voice.timbres.push_back(e);
  }
  r = in;
  return true;
}

// The volume and the pitch tracks: name, a count of value events.
bool ReadValueTrack(ByteReader& r, std::vector<RolValueEvent>& out, std::string& error,
                    const std::string& what) {
  return SkipName(r, error, what) && ReadValueEvents(r, out, error, what);
}

// A voice: its four tracks, one after another.
bool ReadVoice(ByteReader& r, RolVoice& voice, std::string& error, size_t v) {
  const std::string name = "voice " + std::to_string(v);
  return ReadNoteTrack(r, voice, error, v) &&
         ReadTimbreTrack(r, voice, error, "timbre track of " + name) &&
         ReadValueTrack(r, voice.volumes, error, "volume track of " + name) &&
         ReadValueTrack(r, voice.pitches, error, "pitch track of " + name);
}

}  // namespace

Result<RolSong> ReadRol(std::span<const uint8_t> data) {
  ByteReader r(data);
  RolSong song;
  std::string error;
  if (!ReadHeader(r, song, error) || !ReadTempoTrack(r, song, error)) return Result<RolSong>::Failure(error);
  song.voices.reserve(11);
  for (size_t v = 0; v < 11; ++v) {
    if (r.Left() == 0 && v == 9 && song.melodic) break;  // some writers store only 9 voices
    RolVoice voice;
    if (!ReadVoice(r, voice, error, v)) return Result<RolSong>::Failure(error);
    song.voices.push_back(std::move(voice));
  }
  return song;
}

namespace {

void WriteValues(ByteWriter& w, const std::string& name, const std::vector<RolValueEvent>& events) {
  w.Text(name, kTrackName);
  w.U16(static_cast<unsigned>(events.size()));
  for (const RolValueEvent& e : events) w.U16(e.tick), w.F32(e.value);
}

uint32_t Declared(const RolVoice& v) { return v.declaredTicks ? v.declaredTicks : v.Length(); }

}  // namespace

std::vector<uint8_t> WriteRol(const RolSong& song, std::vector<size_t>* ends) {
  ByteWriter w;
  auto mark = [&] {
    if (ends) ends->push_back(w.Pos());
  };
  w.U16(0), w.U16(4);
  w.Text(song.signature, 40);
  w.U16(song.tickBeat), w.U16(song.beatMeasure);
  w.U16(48), w.U16(56);  // the editor's vertical and horizontal scale
  w.U8(0);
  w.U8(song.melodic ? 1 : 0);
  // The composer's own counters: ticks, then timbre, volume and pitch event counts of
  // each of the 11 voices, then the tempo event count. Readers go by the tracks.
  auto counts = [&](auto count) {
    for (size_t v = 0; v < 11; ++v)
      w.U16(v < song.voices.size() ? static_cast<unsigned>(count(song.voices[v])) : 0);
  };
  counts([](const RolVoice& v) { return Declared(v); });
  counts([](const RolVoice& v) { return v.timbres.size(); });
  counts([](const RolVoice& v) { return v.volumes.size(); });
  counts([](const RolVoice& v) { return v.pitches.size(); });
  w.U16(static_cast<unsigned>(song.tempo.size()));
  w.Zeros(RolSong::kHeaderSize - w.Pos());
  mark();
  w.Text("Tempo", kTrackName);
  w.F32(song.basicTempo);
  w.U16(static_cast<unsigned>(song.tempo.size()));
  for (const RolValueEvent& e : song.tempo) w.U16(e.tick), w.F32(e.value);
  mark();
  for (size_t i = 0; i < song.voices.size(); ++i) {
    const RolVoice& v = song.voices[i];
    const std::string num = (i < 10 ? " " : "") + std::to_string(i);
    w.Text(v.name.empty() ? DefaultVoiceName(i) : v.name, kTrackName);
    w.U16(Declared(v));
    for (const RolNote& n : v.notes) w.U16(static_cast<unsigned>(n.key)), w.U16(n.duration);
    mark();
    w.Text("Timbre " + num, kTrackName);
    w.U16(static_cast<unsigned>(v.timbres.size()));
    for (const RolTimbreEvent& e : v.timbres) w.U16(e.tick), w.Text(e.name, 9), w.U8(0), w.U16(0);
    mark();
    WriteValues(w, "Volume " + num, v.volumes);
    mark();
    WriteValues(w, "Pitch " + num, v.pitches);
    mark();
  }
  return std::move(w.out);
}

std::vector<UsedTimbre> UsedTimbres(const RolSong& song) {
  std::vector<UsedTimbre> used;
  std::map<std::string, size_t> index;  // upper-cased name -> entry
  const size_t voices = std::min(song.PlayedVoices(), song.voices.size());
  for (size_t v = 0; v < voices; ++v) {
    const RolVoice& rv = song.voices[v];
    if (std::none_of(rv.notes.begin(), rv.notes.end(), [](const RolNote& n) { return n.Sounds(); })) continue;
    const uint32_t length = rv.Length();
    for (const RolTimbreEvent& t : rv.timbres) {
      if (t.tick >= length) continue;
      const auto [it, added] = index.emplace(platform::AsciiUpper(t.name.View()), used.size());
      if (added) used.push_back({std::string(t.name), {}});
      std::vector<size_t>& vs = used[it->second].voices;
      if (vs.empty() || vs.back() != v) vs.push_back(v);
    }
  }
  return used;
}

}  // namespace tambrilo::rol2cmf
