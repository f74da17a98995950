/*
 * Reads a ROL 0.4 song from bytes, writes one back and lists the instruments its voices use.
 * ReadRol walks the file once: header, tempo track, then a note, timbre, volume and pitch track
 * for each voice, giving up at the first error. Records are read in place through a raw pointer,
 * and the reader is moved past them afterwards. WriteRol emits the same order, so a change to a
 * record's layout has to be made on both sides.
 */
#include "rol2cmf/rol.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <map>

#include "platform/ascii.h"
#include "rol2cmf/bytes.h"

namespace tambrilo::rol2cmf {

// Rests count too, since they take up time. The sum is made anew on each call, so loops over
// events take it once beforehand.
uint32_t RolVoice::Length() const {
  uint32_t sum = 0;
  for (const RolNote& n : notes) sum += n.duration;
  return sum;
}

namespace {

constexpr size_t kTrackName = 15;

// Reports where the reader stands when the message is built. Code that reads through a raw pointer
// must therefore move the reader first.
std::string At(const ByteReader& r) { return " (at byte " + std::to_string(r.Pos()) + ")"; }

// Reads "u16 count, count records of recordSize bytes", checking that the records are
// all there before anything is allocated for them.
bool ReadCount(ByteReader& r, size_t recordSize, uint16_t& count, std::string& error,
               const std::string& what) {
  if (!r.Has(2)) {
    error = "truncated in the " + what + At(r);
    return false;
  }
  count = r.U16();
  // The product is formed in size_t because it outgrows 16 bits: 65535 records of 14 bytes are
  // 917490 bytes.
  if (!r.Has(static_cast<size_t>(count) * recordSize)) {
    error = what + ": " + std::to_string(count) + " events run past the end of the file" + At(r);
    return false;
  }
  return true;
}

// The note track's name the composer gives a voice.
std::string DefaultVoiceName(size_t v) { return (v < 10 ? "Voix  " : "Voix ") + std::to_string(v); }

// Every track starts with a 15-byte name whose bytes after the NUL may be anything.
bool SkipName(ByteReader& r, std::string& error, const std::string& what) {
  if (!r.Has(kTrackName)) {
    error = "truncated in the " + what + At(r);
    return false;
  }
  r.Skip(kTrackName);
  return true;
}

// Appends one event for each record of a 16-bit tick and a 32-bit float, both little-endian. On
// failure out keeps the events before the bad one, so the caller has to drop the song, as ReadRol
// does.
bool ReadValues(ByteReader& r, std::vector<RolValueEvent>& out, std::string& error, const std::string& what) {
  uint16_t count = 0;
  if (!ReadCount(r, 6, count, error, what)) return false;
  out.reserve(count);
  // The records are all there (ReadCount): read in place, 6 bytes each.
  const uint8_t* p = r.Here();
  for (uint16_t i = 0; i < count; ++i, p += 6) {
    RolValueEvent e;
    e.tick = static_cast<uint16_t>(p[0] | p[1] << 8);
    // Shifts make the result independent of the host's byte order, and memcpy turns the bits into
    // a float without an aliasing violation. The bytes 00 00 80 3F become 0x3F800000, which is
    // 1.0.
    const uint32_t bits = static_cast<uint32_t>(p[2]) | static_cast<uint32_t>(p[3]) << 8 |
                          static_cast<uint32_t>(p[4]) << 16 | static_cast<uint32_t>(p[5]) << 24;
    std::memcpy(&e.value, &bits, sizeof e.value);
    // Refuses infinities and NaN, which a later clamp would not turn into a usable NaN-free value.
    // The range is not checked here: a multiplier of 50 passes and is limited by the tempo map.
    if (!std::isfinite(e.value)) {
      // The reader still stands at the first record, so it is moved to just behind the bad event:
      // 18 bytes on for event 2.
      r.Skip(6 * static_cast<size_t>(i) + 6);
      error = what + ": event " + std::to_string(i) + " holds no number" + At(r);
      return false;
    }
    out.push_back(e);
  }
  r.Skip(6 * static_cast<size_t>(count));
  return true;
}

}  // namespace

Result<RolSong> ReadRol(std::span<const uint8_t> data) {
  using R = Result<RolSong>;
  ByteReader r(data);
  // Four bytes suffice for the version, which is judged before the full header is asked for; a
  // short foreign file is thus called foreign and not truncated.
  if (data.size() < 4) return R::Failure("not a ROL song: only " + std::to_string(data.size()) + " bytes");
  uint16_t major = r.U16(), minor = r.U16();
  if (major != 0 || minor != 4)
    return R::Failure("not a ROL song of version 0.4 (version field " + std::to_string(major) + "." +
                      std::to_string(minor) + ")");
  if (data.size() < RolSong::kHeaderSize)
    return R::Failure("truncated in the header (" + std::to_string(data.size()) + " of " +
                      std::to_string(RolSong::kHeaderSize) + " bytes)");
  RolSong song;
  song.signature = r.Text(40);
  song.tickBeat = r.U16();
  song.beatMeasure = r.U16();
  r.Skip(4);  // editor scales
  r.Skip(1);
  song.melodic = r.U8() != 0;
  // An absolute seek passes over the rest of the header, whose counters are not consulted: each
  // track brings its own count or length.
  r.Seek(RolSong::kHeaderSize);
  if (song.tickBeat == 0) return R::Failure("ticks per beat is 0");

  std::string error;
  if (!SkipName(r, error, "tempo track") || !r.Has(4))
    return R::Failure("truncated in the tempo track" + At(r));
  song.basicTempo = r.F32();
  // The tempo map divides by this and by tickBeat. Zero would make a tick last for ever, and a
  // negative tempo would run time backwards.
  if (!std::isfinite(song.basicTempo) || song.basicTempo <= 0)
    return R::Failure("the basic tempo is not a positive number");
  if (!ReadValues(r, song.tempo, error, "tempo track")) return R::Failure(error);

  for (size_t v = 0; v < 11; ++v) {
    // The file must end exactly here. With even one byte left voice 9 is read and must be whole,
    // and a song with drums needs all 11 voices.
    if (r.Left() == 0 && v == 9 && song.melodic) break;  // some writers store only 9 voices
    RolVoice voice;
    std::string name = "voice " + std::to_string(v);
    if (!r.Has(kTrackName + 2)) return R::Failure("truncated in the note track of " + name + At(r));
    const char* text = reinterpret_cast<const char*>(r.Here());
    // A name that fills all 15 bytes has no NUL; find then returns the end, and the whole field is
    // the name.
    voice.name = std::string_view(text, std::find(text, text + kTrackName, '\0') - text);
    // An empty name means that the user gave none; WriteRol puts the default back. For voice 3 it
    // is "Voix  3" with two spaces, for voice 10 "Voix 10".
    if (voice.name == DefaultVoiceName(v)) voice.name.clear();
    r.Skip(kTrackName);
    voice.declaredTicks = r.U16();
    uint32_t sum = 0;
    // A false length cannot cause a large allocation: with 9000 ticks declared and 400 bytes left,
    // space for 100 notes is reserved.
    voice.notes.reserve(std::min<size_t>(voice.declaredTicks, r.Left() / 4));
    // Read in place, 4 bytes a note, as far as the file goes.
    const uint8_t* p = r.Here();
    const size_t room = r.Left() / 4;
    size_t i = 0;
    // The file stores no note count, so notes are taken until their durations reach the declared
    // ticks. The last may overshoot: 100 declared with notes of 60 and 60 gives a Length of 120.
    // Notes of zero length do not advance sum, but the test against room still ends the loop.
    for (; sum < voice.declaredTicks; ++i, p += 4) {
      if (i == room) {
        r.Skip(4 * i);
        return R::Failure("the notes of " + name + " run past the end of the file" + At(r));
      }
      RolNote n;
      n.key = static_cast<int16_t>(p[0] | p[1] << 8);
      n.duration = static_cast<uint16_t>(p[2] | p[3] << 8);
      sum += n.duration;
      voice.notes.push_back(n);
    }
    r.Skip(4 * i);
    uint16_t count = 0;
    if (!SkipName(r, error, "timbre track of " + name) ||
        !ReadCount(r, 14, count, error, "timbre track of " + name))
      return R::Failure(error);
    voice.timbres.reserve(count);
    // The records are all there (ReadCount): tick, a 9-byte name, 3 bytes unused.
    const uint8_t* t = r.Here();
    for (uint16_t k = 0; k < count; ++k, t += 14) {
      RolTimbreEvent e;
      e.tick = static_cast<uint16_t>(t[0] | t[1] << 8);
      const char* text = reinterpret_cast<const char*>(t + 2);
      size_t len = 0;
      while (len < TimbreName::kCapacity && text[len] != '\0') ++len;
      e.name = std::string_view(text, len);
      voice.timbres.push_back(e);
    }
    r.Skip(14 * static_cast<size_t>(count));
    if (!SkipName(r, error, "volume track of " + name) ||
        !ReadValues(r, voice.volumes, error, "volume track of " + name))
      return R::Failure(error);
    if (!SkipName(r, error, "pitch track of " + name) ||
        !ReadValues(r, voice.pitches, error, "pitch track of " + name))
      return R::Failure(error);
    song.voices.push_back(std::move(voice));
  }
  return song;
}

namespace {

// The count field has 16 bits, so a list must not hold more than 65535 events.
void WriteValues(ByteWriter& w, const std::string& name, const std::vector<RolValueEvent>& events) {
  w.Text(name, kTrackName);
  w.U16(static_cast<unsigned>(events.size()));
  for (const RolValueEvent& e : events) w.U16(e.tick), w.F32(e.value);
}

// A song built in memory may leave declaredTicks at 0, and the sum of its notes is written then.
// Any other value is kept even where it differs from the sum, as after an overshooting last note.
uint32_t Declared(const RolVoice& v) { return v.declaredTicks ? v.declaredTicks : v.Length(); }

}  // namespace

// When ends is given, the offsets behind the header, the tempo track and each voice's four tracks
// are appended to it: 2 + 4 * 11 = 46 for 11 voices.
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
    // Eleven fields are written whatever the song holds, with 0 for absent voices, so that the
    // fields behind them keep their place.
    for (size_t v = 0; v < 11; ++v)
      w.U16(v < song.voices.size() ? static_cast<unsigned>(count(song.voices[v])) : 0);
  };
  counts([](const RolVoice& v) { return Declared(v); });
  counts([](const RolVoice& v) { return v.timbres.size(); });
  counts([](const RolVoice& v) { return v.volumes.size(); });
  counts([](const RolVoice& v) { return v.pitches.size(); });
  w.U16(static_cast<unsigned>(song.tempo.size()));
  // The counters must end no later than kHeaderSize, as this difference is unsigned.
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
    // The 14-byte record that ReadRol takes: 2 bytes of tick, 9 of name and 3 of zeros.
    for (const RolTimbreEvent& e : v.timbres) w.U16(e.tick), w.Text(e.name, 9), w.U8(0), w.U16(0);
    mark();
    WriteValues(w, "Volume " + num, v.volumes);
    mark();
    WriteValues(w, "Pitch " + num, v.pitches);
    mark();
  }
  // A member of a local object is not moved by a plain return, so without this the whole buffer
  // would be copied.
  return std::move(w.out);
}

// Lists each instrument once, ignoring case, in the order of first use going voice by voice, with
// the voices that take it. Voices without a sounding note add nothing.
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
      // used.size() is the position a new entry is about to get. For a known name emplace changes
      // nothing, and the iterator leads to the earlier entry.
      const auto [it, added] = index.emplace(platform::AsciiUpper(t.name.View()), used.size());
      if (added) used.push_back({std::string(t.name), {}});
      std::vector<size_t>& vs = used[it->second].voices;
      // Voices come in ascending order, so comparing with the last element is enough to list a
      // voice once however often it returns to the instrument.
      if (vs.empty() || vs.back() != v) vs.push_back(v);
    }
  }
  return used;
}

}  // namespace tambrilo::rol2cmf
