#include "convert.h"

#include <algorithm>
#include <array>
#include <iterator>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>

#include "cmf.h"
#include "drums.h"
#include "pitch.h"
#include "tempo.h"

namespace tambrilo::rol2cmf {

namespace {

using Kind = Sound;

// Of a tick's events, the set-up at the start of the song goes first, then the notes
// that end, then the changes and the notes that begin.
enum class Phase { SetUp, NoteOff, Change };

struct Event {
  uint32_t tick;
  Phase phase;
  int order;  // channel order within a phase
  int seq;
  uint8_t status, a, b;
  bool twoBytes;
};

template <class E>
std::vector<E> Normalise(std::vector<E> v, uint32_t end) {
  // Sorted by time; of several events at one tick the last one counts; events at or
  // after the voice's end change nothing that sounds.
  auto earlier = [](const E& a, const E& b) { return a.tick < b.tick; };
  if (!std::is_sorted(v.begin(), v.end(), earlier)) std::stable_sort(v.begin(), v.end(), earlier);
  std::vector<E> out;
  for (E& e : v) {
    if (e.tick >= end) break;
    if (!out.empty() && out.back().tick == e.tick)
      out.back() = std::move(e);
    else
      out.push_back(std::move(e));
  }
  return out;
}

// A level rounded to a multiple of step.
uint8_t Coarse(uint8_t level, int step) {
  return static_cast<uint8_t>(std::min(63, (level + step / 2) / step * step));
}

bool OneSlot(Kind k) { return k == Kind::SD || k == Kind::TOM || k == Kind::CYM || k == Kind::HH; }

struct RecordHash {
  size_t operator()(const CmfInstrument& r) const {
    uint64_t h = 1469598103934665603ull;  // FNV-1a
    for (uint8_t b : r) h = (h ^ b) * 1099511628211ull;
    return static_cast<size_t>(h);
  }
};

// A level question: what a record's level is chosen from.
struct LevelUse {
  CmfInstrument base;
  Kind kind;
  int exact, partner;
  auto operator<=>(const LevelUse&) const = default;
};

struct UseHash {
  size_t operator()(const LevelUse& u) const {
    size_t h = RecordHash{}(u.base);
    return h ^ (static_cast<size_t>(u.exact) * 131 + static_cast<size_t>(u.partner + 1) * 8191 +
                static_cast<size_t>(u.kind) * 524287);
  }
};

// The program and velocity of a note.
using Answer = std::pair<int, uint8_t>;

// Every tick at which something happens on a voice, in order: the sorted lists merged.
std::vector<uint32_t> EventTicks(const VoiceEvents& n, const std::vector<RolValueEvent>& pitches) {
  std::vector<uint32_t> ticks, merged, part;
  ticks.reserve(2 * n.spans.size());
  for (const NoteSpan& s : n.spans) {
    ticks.push_back(s.start);
    ticks.push_back(s.end);
  }
  auto mergeIn = [&](const auto& events) {
    part.clear();
    for (const auto& e : events) part.push_back(e.tick);
    merged.clear();
    merged.reserve(ticks.size() + part.size());
    std::merge(ticks.begin(), ticks.end(), part.begin(), part.end(), std::back_inserter(merged));
    ticks.swap(merged);
  };
  mergeIn(n.timbres);
  mergeIn(n.volumes);
  mergeIn(pitches);
  ticks.erase(std::unique(ticks.begin(), ticks.end()), ticks.end());
  return ticks;
}

class Converter {
 public:
  Converter(const RolSong& song, const Bank& bank, const Options& opt) : song_(song), bank_(bank), opt_(opt) {}

  Result<Conversion> Run();

 private:
  void Voice(size_t v);
  void Build();
  int Program(const CmfInstrument& rec);
  // The instrument as the bank has it (all zero before any timbre or for a missing one).
  CmfInstrument BaseRecord(const std::string* timbre, Kind kind);
  // The program (a copy whose sounding slot carries the level) and the velocity.
  Answer Leveled(const CmfInstrument& base, Kind kind, int vol, int partner);
  CmfInstrument LeveledRecord(const LevelUse& u, int step) const;
  const BnkInstrument* Lookup(const std::string& name);
  void Emit(uint32_t tick, Phase phase, int order, uint8_t status, uint8_t a, std::optional<uint8_t> b = {});
  // The level the ROL driver keeps in the partner's slot at a drum hit, -1 when the
  // partner sounds nothing then.
  int PartnerLevel(const DrumSlot& drum, uint32_t tick);
  Kind KindOf(size_t v) const {
    return !song_.melodic && v >= kFirstDrumVoice ? kDrumSlots[v - kFirstDrumVoice].sound : Kind::Melodic;
  }

  const RolSong& song_;
  const Bank& bank_;
  const Options& opt_;
  std::vector<Event> events_;
  std::vector<CmfInstrument> records_;
  std::unordered_map<CmfInstrument, int, RecordHash> recordIndex_;
  std::vector<std::string> missing_;
  std::set<std::string> missingKeys_;
  std::unordered_map<std::string, const BnkInstrument*> lookups_;
  TomPitch tomPitch_;
  int seq_ = 0;
  int levelStep_ = 1;  // levels are rounded to multiples of this to save records
  // Each level question asked in this build and its answer.
  std::unordered_map<LevelUse, Answer, UseHash> answers_;
  std::vector<VoiceEvents> normalised_;
};

int Converter::PartnerLevel(const DrumSlot& drum, uint32_t tick) {
  if (!drum.partnerVoice) return -1;
  size_t v = *drum.partnerVoice;
  std::optional<PartnerState> p = PartnerAt(normalised_[v], tick);
  if (!p) return -1;
  // The partners (hi-hat, tom-tom) sound in one slot.
  return RolTotalLevel(BaseRecord(p->timbre, KindOf(v))[2] & 63, p->vol);
}

const BnkInstrument* Converter::Lookup(const std::string& name) {
  const BnkInstrument* in = bank_.Find(name);
  if (!in && missingKeys_.insert(Upper(name)).second) missing_.push_back(name);
  return in;
}

CmfInstrument Converter::BaseRecord(const std::string* timbre, Kind kind) {
  CmfInstrument rec{};  // no timbre yet: every register 0, as after a reset
  if (!timbre) return rec;
  // A name the bank lacks plays as the ROL player plays it: every register 0 (attack
  // 0, so silent). Names are looked up once each, as written.
  auto [it, fresh] = lookups_.try_emplace(*timbre, nullptr);
  if (fresh) it->second = Lookup(*timbre);
  if (it->second) rec = OneSlot(kind) ? CmfRecordOneOp(*it->second) : CmfRecordTwoOp(*it->second);
  return rec;
}

Answer Converter::Leveled(const CmfInstrument& base, Kind kind, int vol, int partner) {
  // The volume scales the level of the sounding slot: the carrier, or a drum's only
  // slot. No velocity gives that level on every player, so the copy carries it and
  // the velocity is one the driver family leaves (nearly) as it is.
  auto [it, fresh] = answers_.try_emplace(LevelUse{base, kind, RolTotalLevel(base[3] & 63, vol), partner});
  if (fresh) {
    const LevelUse& u = it->first;
    int p = u.partner >= 0 ? Coarse(static_cast<uint8_t>(u.partner), levelStep_) : -1;
    NoteLevel nl = ChooseLevel(opt_.driver, kind, Coarse(static_cast<uint8_t>(u.exact), levelStep_), p);
    it->second = {Program(LeveledRecord(u, levelStep_)), nl.velocity};
  }
  return it->second;
}

CmfInstrument Converter::LeveledRecord(const LevelUse& u, int step) const {
  int p = u.partner >= 0 ? Coarse(static_cast<uint8_t>(u.partner), step) : -1;
  NoteLevel nl = ChooseLevel(opt_.driver, u.kind, Coarse(static_cast<uint8_t>(u.exact), step), p);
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

void Converter::Emit(uint32_t tick, Phase phase, int order, uint8_t status, uint8_t a,
                     std::optional<uint8_t> b) {
  events_.push_back(Event{tick, phase, order, seq_++, status, a, b.value_or(0), b.has_value()});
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
  const uint32_t end = rv.Length();
  const auto& timbres = n.timbres;
  const auto& volumes = n.volumes;
  auto pitches = kind == Kind::Melodic ? Normalise(rv.pitches, end) : std::vector<RolValueEvent>{};
  const uint8_t on = static_cast<uint8_t>(0x90 | ch);

  const std::string* timbre = nullptr;
  int vol = 127;
  uint16_t bend = 0x2000;
  size_t ti = 0;
  size_t vi = 0;
  size_t pi = 0;
  size_t si = 0;
  int currentProgram = -1;
  int sounding = -1;  // key of the note now on
  NoteKey noteKey;    // the song's key of the note now on and the key sent for it
  Detune detune;      // detune now in effect on the channel
  uint16_t sentBend = 0x2000;
  bool first = true;

  auto setProgram = [&](uint32_t tick, Phase phase, int prog) {
    if (prog == currentProgram) return;
    Emit(tick, phase, order, static_cast<uint8_t>(0xC0 | ch), static_cast<uint8_t>(prog));
    currentProgram = prog;
  };
  auto setDetune = [&](uint32_t tick, Detune d) {
    if (d == detune) return;
    Emit(tick, Phase::Change, order, static_cast<uint8_t>(0xB0 | ch), d.controller, d.value);
    detune = d;
  };
  auto setPitch = [&](uint32_t tick) {
    ChannelPitch p = PitchFor(noteKey, bend);
    setDetune(tick, p.detune);
    if (p.bend == sentBend) return;
    Emit(tick, Phase::Change, order, static_cast<uint8_t>(0xE0 | ch), p.bend & 0x7F, p.bend >> 7);
    sentBend = p.bend;
  };
  // The same question as the last note's gets the same answer.
  const std::string* lastTimbre = nullptr;
  int lastVol = -1;
  int lastPartner = -2;
  Answer lastAnswer;
  auto leveledSound = [&](int partner) {
    if (lastTimbre != timbre || lastVol != vol || lastPartner != partner) {
      lastTimbre = timbre;
      lastVol = vol;
      lastPartner = partner;
      lastAnswer = Leveled(BaseRecord(timbre, kind), kind, vol, partner);
    }
    return lastAnswer;
  };

  for (uint32_t tick : EventTicks(n, pitches)) {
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
    if (sounding >= 0 && spans[si - 1].end == tick) {
      Emit(tick, Phase::NoteOff, order, on, static_cast<uint8_t>(sounding), 0);
      sounding = -1;
    }
    bool starts = si < spans.size() && spans[si].start == tick;
    if (first) {
      // Nothing sounds before the voice's first event, so the first program is the one
      // in effect then, set at the start before any note.
      first = false;
      setProgram(0, Phase::SetUp, leveledSound(-1).first);
    }
    if (starts) {
      const NoteSpan& s = spans[si++];
      int key = s.key;
      int partner = -1;
      if (drum) {
        if (kind == Kind::TOM) tomPitch_.Add(tick, key);
        key = tomPitch_.KeyFor(kind, tick, key);
        partner = PartnerLevel(*drum, tick);
      }
      auto [prog, velocity] = leveledSound(partner);
      setProgram(tick, Phase::Change, prog);
      if (kind == Kind::Melodic) {
        size_t during = pi;
        while (during < pitches.size() && pitches[during].tick < s.end) ++during;
        noteKey = ChooseKey(key, bend, std::span(pitches).subspan(pi, during - pi));
        key = noteKey.key;
        setPitch(tick);
      } else {
        // A drum hit takes its channel's detune with it: the ROL player's tuning.
        setDetune(tick, DrumDetune(key));
      }
      Emit(tick, Phase::Change, order, on, static_cast<uint8_t>(key), velocity);
      sounding = key;
    } else {
      // Changes while a note sounds reach it at once where the player allows (a volume
      // change reaches the next note: CMF has no level change players honour).
      if (timbreChanged) setProgram(tick, Phase::Change, leveledSound(-1).first);
      if (pitchChanged && sounding >= 0 && kind == Kind::Melodic) setPitch(tick);
    }
  }
}

void Converter::Build() {
  // Room for what the last build made, or for a guess: two events a note and one for
  // each other event of the song.
  size_t room = events_.size();
  if (room == 0)
    for (const VoiceEvents& n : normalised_) room += 3 * n.spans.size() + n.timbres.size() + n.volumes.size();
  events_.clear();
  events_.reserve(room + 64);
  records_.clear();
  recordIndex_.clear();
  missing_.clear();
  missingKeys_.clear();
  lookups_.clear();
  answers_.clear();
  tomPitch_.Clear();
  seq_ = 0;
  size_t voices = std::min(song_.PlayedVoices(), song_.voices.size());
  if (!song_.melodic) Voice(kTomVoice);
  for (size_t v = 0; v < voices; ++v)
    if (song_.melodic || v != kTomVoice) Voice(v);
}

Result<Conversion> Converter::Run() {
  using R = Result<Conversion>;
  TempoMap tempo(song_.basicTempo, song_.tickBeat, song_.tempo);

  size_t voices = std::min(song_.PlayedVoices(), song_.voices.size());
  uint32_t songEnd = 0;
  for (size_t v = 0; v < voices; ++v) songEnd = std::max(songEnd, song_.voices[v].Length());
  for (size_t v = 0; v < song_.voices.size(); ++v) {
    const RolVoice& rv = song_.voices[v];
    VoiceEvents n{Normalise(rv.timbres, rv.Length()), Normalise(rv.volumes, rv.Length()), {}};
    uint32_t t = 0;
    for (const RolNote& note : rv.notes) {
      // Rests and zero-length notes sound nothing.
      if (note.key != 0 && note.duration > 0) n.spans.push_back({t, t + note.duration, ClampKey(note.key)});
      t += note.duration;
    }
    normalised_.push_back(std::move(n));
  }

  // A CMF holds 128 records. Levels baked into records are made coarser until the song
  // fits; distinct timbres alone cannot be merged.
  std::vector<std::string> notes;
  levelStep_ = 1;
  Build();
  if (records_.size() > 128) {
    // Every record comes from a level question, so the step at which the distinct
    // answers fit is the step at which the song fits.
    std::vector<CmfInstrument> distinct;
    for (levelStep_ = 2; levelStep_ < 63; ++levelStep_) {
      distinct.clear();
      for (const auto& [u, answer] : answers_) distinct.push_back(LeveledRecord(u, levelStep_));
      std::sort(distinct.begin(), distinct.end());
      if (std::unique(distinct.begin(), distinct.end()) - distinct.begin() <= 128) break;
    }
    for (Build(); records_.size() > 128 && levelStep_ < 63; Build()) ++levelStep_;
  }
  if (records_.size() > 128)
    return R::Failure("the song needs " + std::to_string(records_.size()) +
                      " instruments; a CMF holds at most 128");
  if (levelStep_ > 1)
    notes.push_back("levels rounded to steps of " + std::to_string(levelStep_) + " to fit 128 instruments");

  std::array<bool, 16> used{};
  for (const Event& e : events_) used[e.status & 15] = true;
  uint8_t global = 0;
  for (int c = 0; c < 16; ++c)
    if (used[c]) {
      global = static_cast<uint8_t>(c);
      break;
    }
  // Rhythm mode is set first: it resets every channel's program in the driver. The
  // ROL player runs with the chip's AM and vibrato depth off; AdPlug honours 0x63.
  Emit(0, Phase::SetUp, -2, static_cast<uint8_t>(0xB0 | global), 0x67, song_.melodic ? 0 : 1);
  Emit(0, Phase::SetUp, -1, static_cast<uint8_t>(0xB0 | global), 0x63, 0);
  used[global] = true;

  std::stable_sort(events_.begin(), events_.end(), [](const Event& a, const Event& b) {
    if (a.tick != b.tick) return a.tick < b.tick;
    if (a.phase != b.phase) return a.phase < b.phase;
    if (a.order != b.order) return a.order < b.order;
    return a.seq < b.seq;
  });
  unsigned tps = SongClock(tempo, songEnd, opt_.ticksPerSecond);
  uint64_t endTime = tempo.CmfTick(songEnd, tps);
  if (endTime > kMaxVlq) return R::Failure("the song is too long for a CMF at this tempo");
  CmfTrack track;
  // Events come in time order: each tick's time is computed once.
  uint32_t lastTick = UINT32_MAX;
  uint64_t at = 0;
  for (const Event& e : events_) {
    if (e.tick != lastTick) {
      at = tempo.CmfTick(e.tick, tps);
      lastTick = e.tick;
    }
    if (e.twoBytes) track.Channel(at, e.status, e.a, e.b);
    else track.Channel(at, e.status, e.a);
  }
  track.End(endTime);

  CmfHeaderFields h;
  SetHeaderTempo(h, song_.basicTempo, tps);
  h.channelInUse = used;
  h.title = opt_.title, h.composer = opt_.composer, h.remarks = opt_.remarks;
  if (records_.empty()) Program(CmfInstrument{});  // a CMF carries at least one record

  Conversion c;
  c.cmf = BuildCmf(h, records_, track.Bytes());
  c.missing = missing_;
  c.instruments = records_.size();
  c.notes = notes;
  for (const Event& e : events_) c.noteOns += (e.status & 0xF0) == 0x90 && e.twoBytes && e.b != 0;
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
