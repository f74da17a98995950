#include "rol.h"

#include <cmath>

#include "bytes.h"

namespace rol2cmf {

uint32_t RolVoice::length() const {
  uint32_t sum = 0;
  for (const RolNote& n : notes) sum += n.duration;
  return sum;
}

namespace {

constexpr size_t kTrackName = 15;

std::string at(const ByteReader& r) { return " (at byte " + std::to_string(r.pos()) + ")"; }

// Reads "u16 count, count records of recordSize bytes", checking that the records are
// all there before anything is allocated for them.
bool read_count(ByteReader& r, size_t recordSize, uint16_t& count, std::string& error, const std::string& what) {
  if (!r.has(2)) {
    error = "truncated in the " + what + at(r);
    return false;
  }
  count = r.u16();
  if (!r.has(static_cast<size_t>(count) * recordSize)) {
    error = what + ": " + std::to_string(count) + " events run past the end of the file" + at(r);
    return false;
  }
  return true;
}

// Every track starts with a 15-byte name whose bytes after the NUL may be anything.
bool skip_name(ByteReader& r, std::string& error, const std::string& what) {
  if (!r.has(kTrackName)) {
    error = "truncated in the " + what + at(r);
    return false;
  }
  r.skip(kTrackName);
  return true;
}

bool read_values(ByteReader& r, std::vector<RolValueEvent>& out, std::string& error, const std::string& what) {
  uint16_t count = 0;
  if (!read_count(r, 6, count, error, what)) return false;
  out.reserve(count);
  for (uint16_t i = 0; i < count; ++i) {
    RolValueEvent e;
    e.tick = r.u16();
    e.value = r.f32();
    if (!std::isfinite(e.value)) {
      error = what + ": event " + std::to_string(i) + " holds no number" + at(r);
      return false;
    }
    out.push_back(e);
  }
  return true;
}

}  // namespace

Result<RolSong> read_rol(std::span<const uint8_t> data) {
  using R = Result<RolSong>;
  ByteReader r(data);
  if (data.size() < 4) return R::failure("not a ROL song: only " + std::to_string(data.size()) + " bytes");
  uint16_t major = r.u16(), minor = r.u16();
  if (major != 0 || minor != 4)
    return R::failure("not a ROL song of version 0.4 (version field " + std::to_string(major) + "." +
                      std::to_string(minor) + ")");
  if (data.size() < RolSong::kHeaderSize)
    return R::failure("truncated in the header (" + std::to_string(data.size()) + " of " +
                      std::to_string(RolSong::kHeaderSize) + " bytes)");
  RolSong song;
  song.signature = r.text(40);
  song.tickBeat = r.u16();
  song.beatMeasure = r.u16();
  r.skip(4);  // editor scales
  r.skip(1);
  song.melodic = r.u8() != 0;
  r.seek(RolSong::kHeaderSize);
  if (song.tickBeat == 0) return R::failure("ticks per beat is 0");

  std::string error;
  if (!skip_name(r, error, "tempo track") || !r.has(4)) return R::failure("truncated in the tempo track" + at(r));
  song.basicTempo = r.f32();
  if (!std::isfinite(song.basicTempo) || song.basicTempo <= 0)
    return R::failure("the basic tempo is not a positive number");
  if (!read_values(r, song.tempo, error, "tempo track")) return R::failure(error);

  for (size_t v = 0; v < 11; ++v) {
    if (r.left() == 0 && v == 9 && song.melodic) break;  // some writers store only 9 voices
    RolVoice voice;
    std::string name = "voice " + std::to_string(v);
    if (!r.has(kTrackName + 2)) return R::failure("truncated in the note track of " + name + at(r));
    r.skip(kTrackName);
    voice.declaredTicks = r.u16();
    uint32_t sum = 0;
    while (sum < voice.declaredTicks) {
      if (!r.has(4)) return R::failure("the notes of " + name + " run past the end of the file" + at(r));
      RolNote n;
      n.key = static_cast<int16_t>(r.u16());
      n.duration = r.u16();
      sum += n.duration;
      voice.notes.push_back(n);
    }
    uint16_t count = 0;
    if (!skip_name(r, error, "timbre track of " + name) || !read_count(r, 14, count, error, "timbre track of " + name))
      return R::failure(error);
    voice.timbres.reserve(count);
    for (uint16_t i = 0; i < count; ++i) {
      RolTimbreEvent e;
      e.tick = r.u16();
      e.name = r.text(9);
      r.skip(3);
      voice.timbres.push_back(std::move(e));
    }
    if (!skip_name(r, error, "volume track of " + name) || !read_values(r, voice.volumes, error, "volume track of " + name))
      return R::failure(error);
    if (!skip_name(r, error, "pitch track of " + name) || !read_values(r, voice.pitches, error, "pitch track of " + name))
      return R::failure(error);
    song.voices.push_back(std::move(voice));
  }
  return song;
}

namespace {

void write_values(ByteWriter& w, const std::string& name, const std::vector<RolValueEvent>& events) {
  w.text(name, kTrackName);
  w.u16(static_cast<unsigned>(events.size()));
  for (const RolValueEvent& e : events) w.u16(e.tick), w.f32(e.value);
}

uint32_t declared(const RolVoice& v) { return v.declaredTicks ? v.declaredTicks : v.length(); }

}  // namespace

std::vector<uint8_t> write_rol(const RolSong& song, std::vector<size_t>* ends) {
  ByteWriter w;
  auto mark = [&] {
    if (ends) ends->push_back(w.pos());
  };
  w.u16(0), w.u16(4);
  w.text(song.signature, 40);
  w.u16(song.tickBeat), w.u16(song.beatMeasure);
  w.u16(48), w.u16(56);  // the editor's vertical and horizontal scale
  w.u8(0);
  w.u8(song.melodic ? 1 : 0);
  // The composer's own counters: ticks, then timbre, volume and pitch event counts of
  // each of the 11 voices, then the tempo event count. Readers go by the tracks.
  auto counts = [&](auto count) {
    for (size_t v = 0; v < 11; ++v) w.u16(v < song.voices.size() ? static_cast<unsigned>(count(song.voices[v])) : 0);
  };
  counts([](const RolVoice& v) { return declared(v); });
  counts([](const RolVoice& v) { return v.timbres.size(); });
  counts([](const RolVoice& v) { return v.volumes.size(); });
  counts([](const RolVoice& v) { return v.pitches.size(); });
  w.u16(static_cast<unsigned>(song.tempo.size()));
  w.zeros(RolSong::kHeaderSize - w.pos());
  mark();
  w.text("Tempo", kTrackName);
  w.f32(song.basicTempo);
  w.u16(static_cast<unsigned>(song.tempo.size()));
  for (const RolValueEvent& e : song.tempo) w.u16(e.tick), w.f32(e.value);
  mark();
  for (size_t i = 0; i < song.voices.size(); ++i) {
    const RolVoice& v = song.voices[i];
    const std::string num = (i < 10 ? " " : "") + std::to_string(i);
    w.text("Voix " + num, kTrackName);
    w.u16(declared(v));
    for (const RolNote& n : v.notes) w.u16(static_cast<unsigned>(n.key)), w.u16(n.duration);
    mark();
    w.text("Timbre " + num, kTrackName);
    w.u16(static_cast<unsigned>(v.timbres.size()));
    for (const RolTimbreEvent& e : v.timbres) w.u16(e.tick), w.text(e.name, 9), w.u8(0), w.u16(0);
    mark();
    write_values(w, "Volume " + num, v.volumes);
    mark();
    write_values(w, "Pitch " + num, v.pitches);
    mark();
  }
  return std::move(w.out);
}

}  // namespace rol2cmf
