/*
 * Turns one voice of a ROL song, or the bytes of a CMF, into timed notes, and works out the levels
 * at which player families sound a CMF's notes. RolNotes handles the song side by itself, sweeping
 * a voice's notes and events together. On the CMF side order matters: ReadCmfMusic checks the
 * bytes, ReplayOf runs the resulting events once into packed notes and per-channel pitch changes,
 * and PitchAt, PitchWalk and LevelsOn answer from that replay. LevelsOn also reads the
 * instruments, so it needs the same CmfMusic the replay was made from.
 */
#include "rol2cmf/players/players.h"

#include <algorithm>

#include "rol2cmf/players/drums.h"
#include "rol2cmf/players/families/rol_player.h"
#include "rol2cmf/formats/flat_map.h"
#include "rol2cmf/players/pitch.h"

namespace tambrilo::rol2cmf {

namespace {

// The events in time order: the voice's own list when it is in order (as songs are),
// else a sorted copy kept in `copy`.
template <class E>
const std::vector<E>& ByTime(const std::vector<E>& v, std::vector<E>& copy) {
  auto earlier = [](const E& a, const E& b) { return a.tick < b.tick; };
  if (std::is_sorted(v.begin(), v.end(), earlier)) return v;
  copy = v;
  // Stable, so events on one tick keep their listed order and the last listed still wins. The
  // result may refer to copy, which must live as long as it is used.
  std::stable_sort(copy.begin(), copy.end(), earlier);
  return copy;
}

// Little-endian, with no bounds check: the caller makes sure that at + 1 lies inside d.
uint16_t U16(std::span<const uint8_t> d, size_t at) { return static_cast<uint16_t>(d[at] | d[at + 1] << 8); }

// A note-on with velocity 0 is a note-off and starts nothing.
bool IsNoteOn(const CmfMusic::Event& e) { return (e.status & 0xF0) == 0x90 && e.b != 0; }
// A detune (controllers 0x68 and 0x69) or a pitch bend.
bool ChangesPitch(const CmfMusic::Event& e) {
  const uint8_t kind = e.status & 0xF0;
  return kind == 0xE0 || (kind == 0xB0 && (e.a == 0x68 || e.a == 0x69));
}

}  // namespace

// Notes carry only durations, so start times are the running sum of them. Three cursors move
// forward along the sorted timbre, volume and pitch events as the starts grow, which makes the
// whole voice one linear pass.
std::vector<RolNoteAt> RolNotes(const RolSong& song, const Bank& bank, size_t v) {
  const RolVoice& rv = song.voices[v];
  const Sound sound = SoundOfVoice(song.melodic, v);
  std::vector<RolTimbreEvent> timbreCopy;
  std::vector<RolValueEvent> volumeCopy, pitchCopy;
  const auto& timbres = ByTime(rv.timbres, timbreCopy);
  const auto& volumes = ByTime(rv.volumes, volumeCopy);
  const auto& pitches = ByTime(rv.pitches, pitchCopy);
  std::vector<RolNoteAt> out;
  out.reserve(rv.notes.size());
  // The tom-tom's notes tune the drums it shares a channel with.
  TomPitch toms;
  if (sound != Sound::Melodic && sound != Sound::TOM && song.voices.size() > kTomVoice) {
    uint32_t at = 0;
    for (const RolNote& n : song.voices[kTomVoice].notes) {
      if (n.Sounds()) toms.Add(at, ClampKey(n.key));
      at += n.duration;
    }
  }
  uint32_t t = 0;
  // Cursors past every event at or before the note's start: the last of them is in effect.
  size_t ti = 0, vi = 0, pi = 0;
  // Equal to ti's first value, so a note before the first timbre event does no look-up and keeps
  // the null instrument.
  size_t foundFor = 0;
  const BnkInstrument* in = nullptr;  // none: every register 0
  BankNames names(bank);
  // The level of a note depends on its instrument and volume alone (the voice's sound
  // is one): each worked out once, from the instrument as the player loads it.
  FlatMap<uint64_t, uint8_t> levels;
  auto levelOf = [&](int volume) {
    // The instrument's address moves up 8 bits and the volume fills the low byte, so a volume has
    // to fit in 8 bits or two instruments could share a word. The lambda reads in by reference:
    // call it only once in is set for the current note.
    const uint64_t word =
        static_cast<uint64_t>(reinterpret_cast<uintptr_t>(in)) << 8 | static_cast<uint64_t>(volume);
    const auto [level, isNew] = levels.TryEmplace(word);
    if (isNew) {
      const CmfInstrument record = !in              ? CmfInstrument{}
                                   : OneSlot(sound) ? CmfRecordOneOp(*in)
                                                    : CmfRecordTwoOp(*in);
      *level = RolPlayer().level(record, sound, 0, volume).own.low;
    }
    return *level;
  };
  for (const RolNote& n : rv.notes) {
    uint32_t start = t;
    // Advanced before rests are skipped, since a rest takes up time too.
    t += n.duration;
    while (ti < timbres.size() && timbres[ti].tick <= start) ++ti;
    while (vi < volumes.size() && volumes[vi].tick <= start) ++vi;
    while (pi < pitches.size() && pitches[pi].tick <= start) ++pi;
    if (!n.Sounds()) continue;
    // One look-up for each timbre in effect, not for each note.
    if (ti != foundFor) {
      foundFor = ti;
      in = ti ? names.Find(timbres[ti - 1].name) : nullptr;
    }
    // Full volume until the first volume event.
    const int volume = vi ? RolVolume(volumes[vi - 1].value) : 127;
    RolNoteAt note{start, t, ClampKey(n.key), levelOf(volume), 0x2000, {}};
    note.silent = !in;
    if (sound != Sound::Melodic) {
      note.key = toms.KeyFor(sound, start, note.key);
    } else {
      note.startBend = pi ? RolBend(pitches[pi - 1].value) : uint16_t{0x2000};
      // Starts at pi, past every event at or before the start, and stops short of the note's end.
      // For a note from tick 10 to 20, a pitch event at 10 gives startBend, one at 15 joins the
      // glide, and one at 20 is left to the next note.
      for (size_t p = pi; p < pitches.size() && pitches[p].tick < t; ++p) {
        if (p + 1 < pitches.size() && pitches[p + 1].tick == pitches[p].tick) continue;  // the last of a tick
        note.glide.push_back({pitches[p].tick, RolBend(pitches[p].value)});
      }
    }
    out.push_back(std::move(note));
  }
  return out;
}

// Walks the whole event stream once, so a truncated file fails here and not during replay. The
// result's music is a subspan of d, whose bytes must outlive it.
Result<CmfMusic> ReadCmfMusic(std::span<const uint8_t> d) {
  using R = Result<CmfMusic>;
  if (d.size() < 4 || d[0] != 'C' || d[1] != 'T' || d[2] != 'M' || d[3] != 'F')
    return R::Failure("not a CMF file");
  if (d.size() < 0x25) return R::Failure("CMF header cut short");
  // The minor version comes first. It decides the width of the instrument count at 0x24: two bytes
  // in 1.1, one in 1.0.
  const bool v11 = d[4] == 1 && d[5] == 1;
  if (!v11 && !(d[4] == 0 && d[5] == 1)) return R::Failure("CMF version neither 1.0 nor 1.1");
  if (v11 && d.size() < 0x28) return R::Failure("CMF header cut short");
  CmfMusic m;
  const uint16_t offInstruments = U16(d, 6), offMusic = U16(d, 8);
  m.ticksPerSecond = U16(d, 0x0C);
  const size_t count = v11 ? U16(d, 0x24) : d[0x24];
  if (m.ticksPerSecond == 0) return R::Failure("CMF clock of 0 ticks a second");
  if (count == 0) return R::Failure("CMF without instruments");
  if (offInstruments + 16 * count > d.size()) return R::Failure("CMF instrument block cut short");
  for (size_t k = 0; k < count; ++k) {
    std::array<uint8_t, 16> rec;
    std::copy_n(d.begin() + offInstruments + 16 * k, 16, rec.begin());
    m.instruments.push_back(rec);
  }
  if (offMusic >= d.size()) return R::Failure("CMF without music");
  size_t events = 0;
  size_t pos = offMusic;
  uint64_t now = 0;
  int running = -1;
  // Reads a variable-length number, seven bits a byte with the highest first: 0x81 0x48 gives 1 <<
  // 7 | 0x48 = 200. Fails at the end of the data, or when a fourth byte still has its top bit set.
  auto length = [&](uint32_t& out) {
    out = 0;
    for (int n = 0; n < 4; ++n) {
      if (pos >= d.size()) return false;
      uint8_t c = d[pos++];
      out = out << 7 | (c & 0x7F);
      if (!(c & 0x80)) return true;
    }
    return false;
  };
  const char* kCut = "CMF music cut before its end";
  for (;;) {
    uint32_t delta = 0;
    if (!length(delta)) return R::Failure(kCut);
    now += delta;
    if (pos >= d.size()) return R::Failure(kCut);
    uint8_t s = d[pos];
    if (s & 0x80) {
      ++pos;
    } else {
      if (running < 0) return R::Failure("CMF music with a data byte where an event should start");
      // Running status: the byte at pos is already the event's first data byte, so pos stays where
      // it is.
      s = static_cast<uint8_t>(running);
    }
    if (s == 0xFF || s == 0xF0 || s == 0xF7) {
      // Running status does not survive these events; a data byte straight after one is an error.
      running = -1;
      if (s == 0xFF) {
        if (pos >= d.size()) return R::Failure(kCut);
        // Leaves before the length byte is read, so m.music ends with the 0x2F itself.
        if (d[pos++] == 0x2F) break;
      }
      uint32_t skip = 0;
      // pos never passes d.size(), so the subtraction cannot wrap.
      if (!length(skip) || d.size() - pos < skip) return R::Failure(kCut);
      pos += skip;
      continue;
    }
    if (s >= 0xF0) break;  // players stop here
    running = s;
    // Program change and channel pressure carry one data byte, the other channel events two.
    const int len = (s & 0xF0) == 0xC0 || (s & 0xF0) == 0xD0 ? 1 : 2;
    if (d.size() - pos < static_cast<size_t>(len)) return R::Failure(kCut);
    ++events;
    const CmfMusic::Event e{now, s, d[pos], len == 2 ? d[pos + 1] : uint8_t{0}};
    // These counts size the vectors ReplayOf reserves, so both must use the same tests for notes
    // and pitch changes.
    m.noteOns += IsNoteOn(e);
    m.pitchChanges[s & 15] += ChangesPitch(e);
    pos += len;
  }
  m.end = now;
  if (events == 0) return R::Failure("CMF with no music in it");
  m.music = d.subspan(offMusic, pos - offMusic);
  return m;
}

PitchState Replay::PitchAt(int channel, uint64_t time) const {
  const auto& v = pitch_[static_cast<size_t>(channel & 15)];
  auto after =
      std::upper_bound(v.begin(), v.end(), time, [](uint64_t t, const Change& e) { return t < e.time; });
  // A change at exactly the asked time already counts, and of several at one time the last pushed.
  // Before the first change the default state holds.
  return after == v.begin() ? PitchState{} : (after - 1)->state;
}

// Gives PitchAt's answer, but remembers per channel how many changes lay at or before the last
// time asked. Rising times cost a step or two; an earlier time searches only the changes already
// passed.
PitchState PitchWalk::At(int channel, uint64_t time) {
  const size_t ch = static_cast<size_t>(channel & 15);
  const auto& v = replay_.pitch_[ch];
  auto later = [](uint64_t t, const Replay::Change& e) { return t < e.time; };
  size_t& after = after_[ch];
  if (after > 0 && v[after - 1].time > time) {
    after = static_cast<size_t>(
        std::upper_bound(v.begin(), v.begin() + static_cast<ptrdiff_t>(after), time, later) - v.begin());
  } else {
    // The next change or two in line, else a search of the rest.
    for (int steps = 0; after < v.size() && v[after].time <= time; ++after)
      if (++steps == 4) {
        // Reached when three changes have been stepped over and a fourth is due as well.
        after = static_cast<size_t>(
            std::upper_bound(v.begin() + static_cast<ptrdiff_t>(after), v.end(), time, later) - v.begin());
        // Leaves without the loop's ++after, which would step past a change still to come.
        break;
      }
  }
  return after == 0 ? PitchState{} : v[after - 1].state;
}

CmfNote Replay::Note(size_t i) const {
  const Packed& p = notes_[i];
  // The low four bits of place are the channel, the high four the sound: 0x2B is channel 11, sound
  // 2.
  return {times_[p.time], p.key, p.velocity, p.record, p.place & 15, static_cast<Sound>(p.place >> 4)};
}

Replay ReplayOf(const CmfMusic& p) {
  Replay r;
  std::array<int, 16> program{};
  bool rhythm = false;
  std::array<PitchState, 16> pitch{};
  for (size_t ch = 0; ch < 16; ++ch) r.pitch_[ch].reserve(p.pitchChanges[ch]);
  r.notes_.reserve(p.noteOns);
  p.ForEachEvent([&](const CmfMusic::Event& e) {
    const size_t ch = e.status & 15;
    PitchState& ps = pitch[ch];
    const uint8_t kind = e.status & 0xF0;
    if (ChangesPitch(e)) {
      // The low seven bits come first: bytes 0x00 0x40 give 0x40 << 7 = 0x2000, no bend.
      if (kind == 0xE0) ps.bend = static_cast<uint16_t>(e.a | e.b << 7);
      else ps.detune = {e.a, e.b};
      // Stores bend and detune together, so a look-up needs one entry only.
      r.pitch_[ch].push_back({e.time, ps});
    }
    switch (kind) {
      case 0xB0:
        if (e.a == 0x67) {
          rhythm = e.b != 0;
          // Switching rhythm mode on or off puts all sixteen channels back on record 0 until their
          // next program change.
          program.fill(0);
        }
        break;
      case 0xC0:
        program[ch] = e.a;
        break;
      case 0x90: {
        if (!IsNoteOn(e)) break;
        // Notes of one tick share an entry in times_ and store its index.
        if (r.times_.empty() || r.times_.back() != e.time) r.times_.push_back(e.time);
        // Wraps programs beyond the last instrument: program 5 of 3 instruments plays record 2.
        // ReadCmfMusic refuses a count of 0, which would divide by zero here.
        const auto record = static_cast<uint8_t>(static_cast<size_t>(program[ch]) % p.instruments.size());
        const Sound sound = SoundOfChannel(static_cast<int>(ch), rhythm);
        r.notes_.push_back({static_cast<uint32_t>(r.times_.size() - 1), e.a, e.b, record,
                            static_cast<uint8_t>(ch | static_cast<size_t>(sound) << 4)});
        break;
      }
    }
  });
  r.times_.shrink_to_fit();
  return r;
}

std::vector<LevelSpan> LevelsOn(const PlayerFamily& family, const CmfMusic& music, const Replay& replay,
                                std::span<const uint32_t> asked) {
  const PlayerFamily* const one[] = {&family};
  return LevelsOn(one, music, replay, asked);
}

// asked holds note indices into the replay, in rising order without repeats; an entry out of order
// is never matched and keeps its default. Results lie by asked note, then family: out[k * count +
// f]. The loop runs over unasked notes too, because they change what the slots hold.
std::vector<LevelSpan> LevelsOn(std::span<const PlayerFamily* const> families, const CmfMusic& music,
                                const Replay& replay, std::span<const uint32_t> asked) {
  const size_t count = families.size();
  std::vector<LevelSpan> out(asked.size() * count);
  // Each family's slots' levels as the current tick's note-ons leave them, by what
  // sounds there.
  std::vector<std::array<uint8_t, 6>> slot(count);
  struct Pending {
    size_t at;  // in out
    size_t family;
    Sound sound;
  };
  std::vector<Pending> pending;  // asked notes that play what their slot holds at the tick's end
  uint64_t now = 0;
  auto settle = [&] {
    for (const Pending& p : pending) {
      const uint8_t l = slot[p.family][static_cast<size_t>(p.sound)];
      out[p.at] = {l, l};
    }
    pending.clear();
  };
  // The families' levels of a note-on depend on its record, sound and velocity alone: each
  // such note-on worked out once (a CMF plays a few hundred of them again and again).
  FlatMap<uint32_t, uint32_t> known;  // where each one's levels start in levelsOf
  std::vector<SlotLevels> levelsOf;
  size_t k = 0;  // the next asked
  for (size_t i = 0; i < replay.NoteCount() && (k < asked.size() || !pending.empty()); ++i) {
    const CmfNote n = replay.Note(i);
    if (n.time != now) {
      // The slots must be read before this note, the first of a new tick, writes to them.
      settle();
      now = n.time;
      if (k == asked.size()) break;
    }
    const bool isAsked = k < asked.size() && asked[k] == i;
    // Record, sound and velocity take a byte each from the bottom: record 3, sound 1, velocity 100
    // is 0x640103.
    const auto [at, isNew] =
        known.TryEmplace(uint32_t{n.record} | static_cast<uint32_t>(n.sound) << 8 | uint32_t{n.velocity} << 16);
    // The map keeps an index, not a pointer, because levelsOf may move as it grows.
    if (isNew) {
      *at = static_cast<uint32_t>(levelsOf.size());
      for (const PlayerFamily* f : families)
        levelsOf.push_back(f->level(music.instruments[n.record], n.sound, n.velocity, 127));
    }
    for (size_t f = 0; f < count; ++f) {
      const SlotLevels& s = levelsOf[*at + f];
      if (isAsked) out[k * count + f] = s.own;
      if (s.into) slot[f][static_cast<size_t>(*s.into)] = s.intoLevel;
      if (s.ownAtTickEnd) {
        slot[f][static_cast<size_t>(n.sound)] = s.own.low;
        // A later note-on in the same tick may still change the slot. If this note leaves 40 there
        // and the next writes 25, settle replaces the answer stored above with 25.
        if (isAsked) pending.push_back({k * count + f, f, n.sound});
      }
    }
    k += isAsked;
  }
  // The last tick has no later note to settle it. After the early break nothing is pending and
  // this does nothing.
  settle();
  return out;
}

}  // namespace tambrilo::rol2cmf
