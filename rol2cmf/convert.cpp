#include "rol2cmf/convert.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>

#include "rol2cmf/cmf.h"
#include "rol2cmf/drums.h"
#include "rol2cmf/families/rol_player.h"
#include "rol2cmf/flat_map.h"
#include "rol2cmf/pitch.h"
#include "rol2cmf/tempo.h"

namespace tambrilo::rol2cmf {

namespace {

using Kind = Sound;

// Of a tick's events, the set-up at the start of the song goes first, then the notes
// that end, then the changes and the notes that begin.
enum class Phase : uint8_t { SetUp, NoteOff, Change };

// An event of one voice other than its notes, on the voice's channel: a controller, a
// pitch bend or a program change. The program is that of a level question, answered
// when the level step is known; the event holds the question's number.
enum class EventKind : uint8_t { Controller, Bend, Program };
constexpr uint32_t kMaxQuestions = 1u << 28;  // a song asks at most one a note and one a timbre event

struct Event {
  uint32_t tick;
  uint32_t word;  // the phase in bits 30-31, the kind in 28-29, then a | b << 8 or the question

  Phase GetPhase() const { return static_cast<Phase>(word >> 30); }
  EventKind Kind() const { return static_cast<EventKind>(word >> 28 & 3); }
  uint32_t Payload() const { return word & (kMaxQuestions - 1); }
};

Event MakeEvent(uint32_t tick, Phase phase, EventKind kind, uint32_t payload) {
  return Event{tick, static_cast<uint32_t>(phase) << 30 | static_cast<uint32_t>(kind) << 28 |
                         (payload & (kMaxQuestions - 1))};
}

// What one voice sends, in order: by tick, then phase. Its notes are not events: each
// of the voice's spans sends its key at its start, after the voice's other changes of
// that tick, at the velocity of the channel's question then, and is let go at its end.
struct VoiceRun {
  size_t begin = 0, end = 0;  // in the events
  size_t voice = 0;
  uint8_t channel = 0;
  int order = 0;  // of the channel, among a tick's events of one phase
};

// Sorted by time; of several events at one tick the last one counts; events at or
// after the voice's end change nothing that sounds. A list that is so already (as
// songs are written) is used where it is; otherwise own receives the list.
template <class E>
std::span<const E> Normalise(const std::vector<E>& v, uint32_t end, std::vector<E>& own) {
  auto earlier = [](const E& a, const E& b) { return a.tick < b.tick; };
  size_t i = 0;
  while (i < v.size() && v[i].tick < end && (i == 0 || v[i - 1].tick < v[i].tick)) ++i;
  bool sorted = std::is_sorted(v.begin() + static_cast<std::ptrdiff_t>(i), v.end(), earlier) &&
                (i == 0 || i == v.size() || v[i - 1].tick <= v[i].tick);
  if (sorted && (i == v.size() || v[i].tick >= end)) return std::span(v).first(i);
  own = v;
  if (!sorted) std::stable_sort(own.begin(), own.end(), earlier);
  size_t n = 0;
  for (E& e : own) {
    if (e.tick >= end) break;
    if (n > 0 && own[n - 1].tick == e.tick) own[n - 1] = std::move(e);
    else own[n++] = std::move(e);
  }
  own.resize(n);
  return own;
}

// A level rounded to a multiple of step.
uint8_t Coarse(uint8_t level, int step) {
  return static_cast<uint8_t>(std::min(63, (level + step / 2) / step * step));
}

struct RecordHash {
  size_t operator()(const CmfInstrument& r) const {
    // The record's two halves as words, multiplied and folded: one question a note in
    // a large song, so the hash is kept short.
    uint64_t lo = 0;
    uint64_t hi = 0;
    std::memcpy(&lo, r.data(), 8);
    std::memcpy(&hi, r.data() + 8, 8);
    uint64_t h = (lo ^ (hi * 0x9E3779B97F4A7C15ull)) * 0xC2B2AE3D27D4EB4Full;
    return static_cast<size_t>(h ^ (h >> 29));
  }
};

struct NameHash {
  size_t operator()(std::string_view s) const {
    uint64_t h = 0xCBF29CE484222325ull;
    for (char c : s) h = (h ^ static_cast<unsigned char>(c)) * 0x100000001B3ull;
    return static_cast<size_t>(h ^ (h >> 32));
  }
};

// A level question: what a record's level is chosen from.
struct LevelUse {
  CmfInstrument base;
  Kind kind;
  int exact, partner;
  bool operator==(const LevelUse& o) const {
    // The record as two words: asked once a note, where a byte-wise compare shows.
    uint64_t a[2], b[2];
    std::memcpy(a, base.data(), 16);
    std::memcpy(b, o.base.data(), 16);
    return exact == o.exact && partner == o.partner && kind == o.kind && a[0] == b[0] && a[1] == b[1];
  }
};

struct UseHash {
  size_t operator()(const LevelUse& u) const {
    size_t h = RecordHash{}(u.base);
    return h ^ (static_cast<size_t>(u.exact) * 131 + static_cast<size_t>(u.partner + 1) * 8191 +
                static_cast<size_t>(u.kind) * 524287);
  }
};

// What a note's level question comes from: the timbre as named (or none yet), the
// voice's sound, its volume and its partner's level.
struct SoundAsked {
  TimbreName name;
  bool none = true;
  Kind kind = Kind::Melodic;
  int vol = 0, partner = 0;
  bool operator==(const SoundAsked& o) const {
    return vol == o.vol && partner == o.partner && kind == o.kind && none == o.none && name == o.name;
  }
};

struct SoundHash {
  size_t operator()(const SoundAsked& s) const {
    uint64_t h = s.name.Word();
    h ^= h >> 29;
    h ^= static_cast<uint64_t>(s.vol) << 8 ^ static_cast<uint64_t>(s.partner + 1) << 16 ^
         static_cast<uint64_t>(s.kind) << 24 ^ static_cast<uint64_t>(s.none) << 28;
    h *= 0x9E3779B97F4A7C15ull;
    return static_cast<size_t>(h ^ (h >> 31));
  }
};

class Converter {
 public:
  Converter(const RolSong& song, const Bank& bank, const Options& opt)
      : song_(song), bank_(bank), opt_(opt) {}

  Result<Conversion> Run();

 private:
  void Voice(size_t v);
  void Build();
  // The events of all voices, merged in the order they are sent, into the track, with
  // each question's program and velocity; the count of note-ons written.
  size_t Write(CmfTrack& track, const TempoMap& tempo, unsigned tps, const std::vector<int>& programs,
               const std::vector<uint8_t>& velocities) const;
  int Program(const CmfInstrument& rec);
  // The instrument as the bank has it (all zero before any timbre or for a missing one).
  CmfInstrument BaseRecord(const TimbreName* timbre, Kind kind);
  // The question for a note's level: its answer is a program (a copy whose sounding
  // slot carries the level) and a velocity.
  uint32_t Leveled(const CmfInstrument& base, Kind kind, int vol, int partner);
  NoteLevel Answer(const LevelUse& u, int step) const;
  CmfInstrument LeveledRecord(const LevelUse& u, int step) const;
  const BnkInstrument* Lookup(const std::string& name);
  void Emit(uint32_t tick, Phase phase, EventKind kind, uint32_t payload) {
    events_.push_back(MakeEvent(tick, phase, kind, payload));
  }
  // The level the ROL driver keeps in the partner's slot at a drum hit, -1 when the
  // partner sounds nothing then.
  int PartnerLevel(const DrumSlot& drum, uint32_t tick);
  Kind KindOf(size_t v) const { return SoundOfVoice(song_.melodic, v); }

  const RolSong& song_;
  const Bank& bank_;
  const Options& opt_;
  std::vector<Event> events_;
  std::vector<VoiceRun> runs_;
  std::vector<CmfInstrument> records_;
  std::unordered_map<CmfInstrument, int, RecordHash> recordIndex_;
  std::vector<std::string> missing_;
  std::set<std::string> missingKeys_;
  // Each timbre name as written: its bank record, and whether it was checked for fields
  // beyond their widths as a two-operator record and as a single-slot drum.
  struct Found {
    const BnkInstrument* in = nullptr;
    std::array<bool, 2> checked{};
    std::array<CmfInstrument, 2> records{};  // as made once checked
  };
  FlatMap<std::string_view, Found, NameHash> lookups_;  // names in the song
  std::set<const BnkInstrument*> packedWarned_;
  std::vector<std::string> packed_;  // the warnings for them, once per record
  TomPitch tomPitch_;
  std::array<PartnerCursor, 11> partnerAt_{};  // per partner voice
  // Each level question, in the order first asked, and its number.
  std::vector<LevelUse> questions_;
  FlatMap<LevelUse, uint32_t, UseHash> questionIndex_;
  FlatMap<SoundAsked, uint32_t, SoundHash> sounds_;  // the question of each sound asked
  std::vector<VoiceEvents> normalised_;
  std::vector<uint32_t> lengths_;  // of each voice (Length), summed once
  std::vector<std::vector<RolTimbreEvent>> ownTimbres_;
  std::vector<std::vector<RolValueEvent>> ownVolumes_;
};

int Converter::PartnerLevel(const DrumSlot& drum, uint32_t tick) {
  if (!drum.partnerVoice) return -1;
  size_t v = *drum.partnerVoice;
  std::optional<PartnerState> p = PartnerAt(normalised_[v], tick, partnerAt_[v]);
  if (!p) return -1;
  // The partners (hi-hat, tom-tom) sound in one slot.
  return RolTotalLevel(BaseRecord(p->timbre, KindOf(v))[2] & 63, p->vol);
}

const BnkInstrument* Converter::Lookup(const std::string& name) {
  const BnkInstrument* in = bank_.Find(name);
  if (!in && missingKeys_.insert(Upper(name)).second) missing_.push_back(name);
  return in;
}

CmfInstrument Converter::BaseRecord(const TimbreName* timbre, Kind kind) {
  CmfInstrument rec{};  // no timbre yet: every register 0, as after a reset
  if (!timbre) return rec;
  // A name the bank lacks plays as the ROL player plays it: every register 0 (attack
  // 0, so silent). Names are looked up once each, as written.
  auto [found, fresh] = lookups_.TryEmplace(timbre->View());
  Found& f = *found;
  if (fresh) f.in = Lookup(*timbre);
  if (!f.in) return rec;
  const bool oneSlot = OneSlot(kind);
  if (!f.checked[oneSlot]) {
    f.checked[oneSlot] = true;
    if (HasFieldsBeyondWidths(*f.in, oneSlot) && packedWarned_.insert(f.in).second)
      packed_.push_back(
          "timbre " + std::string(*timbre) +
          " has fields beyond their widths; packed into its registers as the ROL player packs them");
    f.records[oneSlot] = oneSlot ? CmfRecordOneOp(*f.in) : CmfRecordTwoOp(*f.in);
  }
  return f.records[oneSlot];
}

uint32_t Converter::Leveled(const CmfInstrument& base, Kind kind, int vol, int partner) {
  // The volume scales the level of the sounding slot: the carrier, or a drum's only
  // slot. No velocity gives that level on every player, so the copy carries it and
  // the velocity is one the driver family leaves (nearly) as it is.
  LevelUse u{base, kind, RolTotalLevel(base[3] & 63, vol), partner};
  auto [index, fresh] = questionIndex_.TryEmplace(u);
  if (fresh) {
    *index = static_cast<uint32_t>(questions_.size());
    questions_.push_back(u);
  }
  return *index;
}

NoteLevel Converter::Answer(const LevelUse& u, int step) const {
  int p = u.partner >= 0 ? Coarse(static_cast<uint8_t>(u.partner), step) : -1;
  return ChooseLevel(*opt_.driver, u.kind, Coarse(static_cast<uint8_t>(u.exact), step), p);
}

CmfInstrument Converter::LeveledRecord(const LevelUse& u, int step) const {
  NoteLevel nl = Answer(u, step);
  CmfInstrument rec = u.base;
  rec[3] = static_cast<uint8_t>((rec[3] & 0xC0) | nl.tl);
  if (OneSlot(u.kind)) rec[2] = rec[3];
  return rec;
}

int Converter::Program(const CmfInstrument& rec) {
  auto [it, fresh] = recordIndex_.emplace(rec, static_cast<int>(records_.size()));
  if (fresh) records_.push_back(rec);
  return it->second;
}

void Converter::Voice(size_t v) {
  const RolVoice& rv = song_.voices[v];
  const Kind kind = KindOf(v);
  const DrumSlot* drum = kind == Kind::Melodic ? nullptr : &kDrumSlots[v - kFirstDrumVoice];
  const uint8_t ch = drum ? drum->channel : static_cast<uint8_t>(v);
  const int order = drum ? drum->order : ch;
  const VoiceEvents& n = normalised_[v];
  const std::vector<NoteSpan>& spans = n.spans;
  if (spans.empty()) return;
  const uint32_t end = lengths_[v];
  const auto& timbres = n.timbres;
  const auto& volumes = n.volumes;
  std::vector<RolValueEvent> ownPitches;
  std::span<const RolValueEvent> pitches;
  if (kind == Kind::Melodic) pitches = Normalise(rv.pitches, end, ownPitches);
  runs_.push_back(VoiceRun{events_.size(), 0, v, ch, order});

  const TimbreName* timbre = nullptr;
  int vol = 127;
  uint16_t bend = 0x2000;
  size_t ti = 0;
  size_t vi = 0;
  size_t pi = 0;
  size_t si = 0;
  int64_t currentQuestion = -1;
  int sounding = -1;  // key of the note now on
  NoteKey noteKey;    // the song's key of the note now on and the key sent for it
  Detune detune;      // detune now in effect on the channel
  uint16_t sentBend = 0x2000;
  bool first = true;

  // The same question gives the same program; questions whose programs are the same
  // at the level step are told apart when written.
  auto setProgram = [&](uint32_t tick, Phase phase, uint32_t question) {
    if (question == currentQuestion) return;
    Emit(tick, phase, EventKind::Program, question);
    currentQuestion = question;
  };
  auto setDetune = [&](uint32_t tick, Detune d) {
    if (d == detune) return;
    Emit(tick, Phase::Change, EventKind::Controller, d.controller | d.value << 8);
    detune = d;
  };
  auto setPitch = [&](uint32_t tick) {
    ChannelPitch p = PitchFor(noteKey, bend);
    setDetune(tick, p.detune);
    if (p.bend == sentBend) return;
    Emit(tick, Phase::Change, EventKind::Bend, (p.bend & 0x7Fu) | (p.bend >> 7) << 8);
    sentBend = p.bend;
  };
  // The same question as the last note's gets the same answer; a timbre named as the
  // last one (songs repeat a name event after event) has the same record.
  auto sameName = [](const TimbreName* a, const TimbreName* b) { return a == b || (a && b && *a == *b); };
  const TimbreName* lastTimbre = nullptr;
  int lastVol = -1;
  int lastPartner = -2;
  uint32_t lastAnswer = 0;
  bool asked = false;
  const TimbreName* baseTimbre = nullptr;
  CmfInstrument base{};
  auto leveledSound = [&](int partner) {
    const bool sameTimbre = sameName(lastTimbre, timbre);
    lastTimbre = timbre;
    if (asked && sameTimbre && lastVol == vol && lastPartner == partner) return lastAnswer;
    asked = true;
    lastVol = vol;
    lastPartner = partner;
    // A sound asked before (its name already looked up) has its question at once.
    auto [question, fresh] =
        sounds_.TryEmplace(SoundAsked{timbre ? *timbre : TimbreName(), !timbre, kind, vol, partner});
    if (fresh) {
      if (!sameName(baseTimbre, timbre)) {
        base = BaseRecord(timbre, kind);
        baseTimbre = timbre;
      }
      *question = Leveled(base, kind, vol, partner);
    }
    lastAnswer = *question;
    return lastAnswer;
  };

  // Every tick at which something happens on the voice, in order: the earliest of the
  // heads of its sorted lists (a note's start and end, timbres, volumes, pitches).
  size_t ei = 0;  // the first note not yet ended
  auto nextTick = [&] {
    uint32_t t = UINT32_MAX;  // beyond any tick: 65535 notes of 65535 ticks end before it
    if (si < spans.size()) t = spans[si].start;
    if (ei < spans.size()) t = std::min(t, spans[ei].end);
    if (ti < timbres.size()) t = std::min(t, timbres[ti].tick);
    if (vi < volumes.size()) t = std::min(t, volumes[vi].tick);
    if (pi < pitches.size()) t = std::min(t, pitches[pi].tick);
    return t;
  };
  for (uint32_t tick = nextTick(); tick != UINT32_MAX; tick = nextTick()) {
    while (ei < spans.size() && spans[ei].end <= tick) ++ei;
    bool timbreChanged = false;
    bool pitchChanged = false;
    if (ti < timbres.size() && timbres[ti].tick == tick) {
      timbre = &timbres[ti++].name;
      timbreChanged = true;
    }
    if (vi < volumes.size() && volumes[vi].tick == tick) vol = RolVolume(volumes[vi++].value);
    if (pi < pitches.size() && pitches[pi].tick == tick) {
      uint16_t b = RolBend(pitches[pi++].value);
      pitchChanged = b != bend;
      bend = b;
    }
    if (sounding >= 0 && spans[si - 1].end == tick) sounding = -1;
    bool starts = si < spans.size() && spans[si].start == tick;
    if (first) {
      // Nothing sounds before the voice's first event, so the first program is the one
      // in effect then, set at the start before any note.
      first = false;
      setProgram(0, Phase::SetUp, leveledSound(-1));
    }
    if (starts) {
      const NoteSpan& s = spans[si];
      uint8_t& sent = normalised_[v].keys[si];
      ++si;
      int key = sent;
      int partner = -1;
      if (drum) {
        if (kind == Kind::TOM) tomPitch_.Add(tick, key);
        key = tomPitch_.KeyFor(kind, tick, key);
        partner = PartnerLevel(*drum, tick);
      }
      uint32_t question = leveledSound(partner);
      setProgram(tick, Phase::Change, question);
      if (kind == Kind::Melodic) {
        size_t during = pi;
        while (during < pitches.size() && pitches[during].tick < s.end) ++during;
        noteKey = ChooseKey(key, bend, pitches.subspan(pi, during - pi));
        key = noteKey.key;
        setPitch(tick);
      } else {
        // A drum hit takes its channel's detune with it: the ROL player's tuning.
        setDetune(tick, DrumDetune(key));
      }
      sent = static_cast<uint8_t>(key);
      sounding = key;
    } else {
      // Changes while a note sounds reach it at once where the player allows (a volume
      // change reaches the next note: CMF has no level change players honour).
      if (timbreChanged) setProgram(tick, Phase::Change, leveledSound(-1));
      if (pitchChanged && sounding >= 0 && kind == Kind::Melodic) setPitch(tick);
    }
  }
  runs_.back().end = events_.size();
}

void Converter::Build() {
  // Room for the most a voice can send besides its notes: a note's program, detune and
  // bend, a program for each timbre change and a detune and bend for each pitch change.
  size_t room = 0;
  for (size_t v = 0; v < normalised_.size(); ++v) {
    const VoiceEvents& n = normalised_[v];
    room += 3 * n.spans.size() + n.timbres.size() + 2 * song_.voices[v].pitches.size() + 1;
  }
  events_.reserve(room);
  size_t voices = std::min(song_.PlayedVoices(), song_.voices.size());
  if (!song_.melodic) Voice(kTomVoice);
  for (size_t v = 0; v < voices; ++v)
    if (song_.melodic || v != kTomVoice) Voice(v);
}

size_t Converter::Write(CmfTrack& track, const TempoMap& tempo, unsigned tps,
                        const std::vector<int>& programs, const std::vector<uint8_t>& velocities) const {
  size_t noteOns = 0;
  // Each voice's run is in order, so a tick's events are those at the head of each
  // run: taken phase by phase, and of a phase run by run in their channels' order. A
  // program change that gives the channel the program it has is left out.
  struct Cursor {
    size_t at, end;
    std::span<const NoteSpan> spans;
    const uint8_t* key;  // sent for the next span
    uint8_t channel;
    int order;
    int program = -1;
    uint32_t asked = 0;             // the channel's question now
    uint32_t offTick = UINT32_MAX;  // the end of the note now on
    uint8_t offKey = 0;
    uint32_t next = 0;  // the tick of its next event (Next), kept
    uint32_t Next(const std::vector<Event>& events) const {
      uint32_t t = offTick;
      if (at < end) t = std::min(t, events[at].tick);
      if (!spans.empty()) t = std::min(t, spans.front().start);
      return t;
    }
  };
  std::vector<Cursor> cursors;
  for (const VoiceRun& r : runs_)
    if (r.begin < r.end)
      cursors.push_back(
          {r.begin, r.end, normalised_[r.voice].spans, normalised_[r.voice].keys.data(), r.channel, r.order});
  std::sort(cursors.begin(), cursors.end(),
            [](const Cursor& a, const Cursor& b) { return a.order < b.order; });
  constexpr Phase kPhases[] = {Phase::SetUp, Phase::NoteOff, Phase::Change};
  size_t segment = 0;  // of the tempo map, at the tick now written
  for (Cursor& c : cursors) c.next = c.Next(events_);
  while (!cursors.empty()) {
    uint32_t tick = UINT32_MAX;
    for (const Cursor& c : cursors) tick = std::min(tick, c.next);
    const uint64_t at = tempo.CmfTick(tick, tps, segment);
    for (Phase phase : kPhases)
      for (Cursor& c : cursors) {
        if (c.next != tick) continue;  // nothing of its own before then
        const uint8_t on = static_cast<uint8_t>(0x90 | c.channel);
        if (phase == Phase::NoteOff && c.offTick == tick) {
          track.Channel(at, on, c.offKey, 0);
          c.offTick = UINT32_MAX;
        }
        for (; c.at < c.end && events_[c.at].tick == tick && events_[c.at].GetPhase() == phase; ++c.at) {
          const Event& e = events_[c.at];
          const uint32_t payload = e.Payload();
          const auto a = static_cast<uint8_t>(payload & 0xFF);
          const auto b = static_cast<uint8_t>(payload >> 8 & 0xFF);
          switch (e.Kind()) {
            case EventKind::Controller:
              track.Channel(at, static_cast<uint8_t>(0xB0 | c.channel), a, b);
              break;
            case EventKind::Bend:
              track.Channel(at, static_cast<uint8_t>(0xE0 | c.channel), a, b);
              break;
            case EventKind::Program:
              c.asked = payload;
              if (programs[payload] != c.program)
                track.Channel(at, static_cast<uint8_t>(0xC0 | c.channel),
                              static_cast<uint8_t>(programs[payload]));
              c.program = programs[payload];
              break;
          }
        }
        if (phase == Phase::Change && !c.spans.empty() && c.spans.front().start == tick) {
          c.offKey = *c.key++;
          c.offTick = c.spans.front().end;
          track.Channel(at, on, c.offKey, velocities[c.asked]);
          noteOns += velocities[c.asked] != 0;
          c.spans = c.spans.subspan(1);
        }
      }
    bool done = false;
    for (Cursor& c : cursors)
      if (c.next == tick) {
        c.next = c.Next(events_);
        done = done || c.next == UINT32_MAX;
      }
    if (done) std::erase_if(cursors, [](const Cursor& c) { return c.next == UINT32_MAX; });
  }
  return noteOns;
}

Result<Conversion> Converter::Run() {
  using R = Result<Conversion>;
  TempoMap tempo(song_.basicTempo, song_.tickBeat, song_.tempo);

  size_t voices = std::min(song_.PlayedVoices(), song_.voices.size());
  for (const RolVoice& rv : song_.voices) lengths_.push_back(rv.Length());
  uint32_t songEnd = 0;
  for (size_t v = 0; v < voices; ++v) songEnd = std::max(songEnd, lengths_[v]);
  for (size_t v = 0; v < song_.voices.size(); ++v) {
    const RolVoice& rv = song_.voices[v];
    VoiceEvents n;
    n.timbres = Normalise(rv.timbres, lengths_[v], ownTimbres_.emplace_back());
    n.volumes = Normalise(rv.volumes, lengths_[v], ownVolumes_.emplace_back());
    n.spans.reserve(rv.notes.size());
    n.keys.reserve(rv.notes.size());
    uint32_t t = 0;
    for (const RolNote& note : rv.notes) {
      // Rests and zero-length notes sound nothing.
      if (note.Sounds()) {
        n.spans.push_back({t, t + note.duration});
        n.keys.push_back(static_cast<uint8_t>(ClampKey(note.key)));
      }
      t += note.duration;
    }
    normalised_.push_back(std::move(n));
  }

  // A CMF holds 128 records. Levels baked into records are made coarser until the song
  // fits; distinct timbres alone cannot be merged. Every record comes from a level
  // question, so the step at which the distinct answers fit is the step at which the
  // song fits.
  Build();
  std::vector<std::string> notes = packed_;
  int step = 1;
  std::vector<CmfInstrument> distinct;
  for (; step < 63; ++step) {
    distinct.clear();
    for (const LevelUse& u : questions_) distinct.push_back(LeveledRecord(u, step));
    std::sort(distinct.begin(), distinct.end());
    if (std::unique(distinct.begin(), distinct.end()) - distinct.begin() <= 128) break;
  }
  // Programs are numbered in the order their questions were first asked.
  std::vector<int> programs;
  std::vector<uint8_t> velocities;
  programs.reserve(questions_.size());
  velocities.reserve(questions_.size());
  for (const LevelUse& u : questions_) {
    programs.push_back(Program(LeveledRecord(u, step)));
    velocities.push_back(Answer(u, step).velocity);
  }
  if (records_.size() > 128)
    return R::Failure("the song needs " + std::to_string(records_.size()) +
                      " instruments; a CMF holds at most 128");
  if (step > 1)
    notes.push_back("levels rounded to steps of " + std::to_string(step) + " to fit 128 instruments");

  std::array<bool, 16> used{};
  for (const VoiceRun& r : runs_)
    if (r.begin < r.end) used[r.channel] = true;
  uint8_t global = 0;
  for (int c = 0; c < 16; ++c)
    if (used[c]) {
      global = static_cast<uint8_t>(c);
      break;
    }
  unsigned tps = SongClock(tempo, songEnd, opt_.ticksPerSecond);
  uint64_t endTime = tempo.CmfTick(songEnd, tps);
  if (endTime > kMaxVlq) return R::Failure("the song is too long for a CMF at this tempo");
  CmfTrack track;
  track.Reserve(4 * events_.size() + 16);  // an event takes 2 to 4 bytes, mostly
  // Rhythm mode is set first: it resets every channel's program in the driver. The
  // ROL player runs with the chip's AM and vibrato depth off; AdPlug honours 0x63.
  track.Channel(0, static_cast<uint8_t>(0xB0 | global), 0x67, song_.melodic ? 0 : 1);
  track.Channel(0, static_cast<uint8_t>(0xB0 | global), 0x63, 0);
  used[global] = true;
  const size_t noteOns = Write(track, tempo, tps, programs, velocities);
  events_ = std::vector<Event>();
  track.End(endTime);

  CmfHeaderFields h;
  SetHeaderTempo(h, song_.basicTempo, tps);
  h.channelInUse = used;
  h.title = opt_.title, h.composer = opt_.composer, h.remarks = opt_.remarks;
  if (records_.empty()) Program(CmfInstrument{});  // a CMF carries at least one record

  Conversion c;
  c.cmf = BuildCmf(h, records_, track.TakeBytes());
  c.missing = missing_;
  c.instruments = records_.size();
  c.notes = notes;
  c.noteOns = noteOns;
  return c;
}

}  // namespace

Result<Conversion> Convert(const RolSong& song, const Bank& bank, const Options& options) {
  const std::pair<const char*, const std::string*> texts[] = {
      {"title", &options.title}, {"composer", &options.composer}, {"remarks", &options.remarks}};
  for (const auto& [what, text] : texts) {
    std::string problem = HeaderTextProblem(*text, text == &options.remarks ? kMaxRemarks : kMaxTitle);
    if (!problem.empty()) return Result<Conversion>::Failure(std::string("the ") + what + " " + problem);
  }
  Converter c(song, bank, options);
  return c.Run();
}

}  // namespace tambrilo::rol2cmf
