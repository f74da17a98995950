#include "rol2cmf/conversion/convert.h"

#include <algorithm>
#include <array>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <span>

#include "rol2cmf/formats/cmf.h"
#include "rol2cmf/players/drums.h"
#include "rol2cmf/players/families/rol_player.h"
#include "rol2cmf/formats/flat_map.h"
#include "rol2cmf/players/pitch.h"
#include "rol2cmf/players/pitch_memo.h"
#include "rol2cmf/formats/tempo.h"

namespace tambrilo::rol2cmf {

namespace {

// What a channel plays from a tick on: the program of an instrument at its level
// (below; the program is known once the song's level step is), the detune and the
// pitch bend. The writer sends of it what differs from what the channel has.
struct ChannelSetting {
  uint32_t instrument = 0;
  ChannelPitch pitch;
};

// What one voice sends, besides its notes' keys: its setting at the start of the song
// (before any note), the one each note starts with, and each change at a tick where no
// note starts (a timbre event, or a bend while a note sounds).
struct VoiceSent {
  uint8_t channel = 0;
  int order = 0;  // of the channel, among a tick's events of one phase
  ChannelSetting setUp;
  std::vector<ChannelSetting> starts;  // per note
  struct Change {
    uint32_t tick;
    ChannelSetting setting;
  };
  std::vector<Change> changes;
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


// The song's timbres as its voices name them, each name looked up in the bank once
// (as written) and its CMF records made once: two-operator, and single-slot for the
// drums that sound in one slot. Records are numbered by content, 0 being the one of
// no timbre (every register 0, as after a reset), which a name the bank lacks plays
// too, as the ROL player plays it (attack 0: silent).
class TimbreRecords {
 public:
  explicit TimbreRecords(const Bank& bank) : bank_(bank) { Number(CmfInstrument{}); }
  uint32_t RecordFor(const TimbreName* name, bool oneSlot);
  const CmfInstrument& Record(uint32_t number) const { return records_[number]; }
  // The names the bank lacks, as first written, once each in any letter case.
  const std::vector<std::string>& Missing() const { return missing_; }
  // A warning for each bank record with fields beyond their widths.
  const std::vector<std::string>& Packed() const { return packed_; }

 private:
  struct Named {
    const BnkInstrument* in = nullptr;
    std::array<std::optional<uint32_t>, 2> records;  // two-operator, single-slot
  };
  uint32_t Number(const CmfInstrument& record);

  const Bank& bank_;
  FlatMap<TimbreName, Named> names_;
  std::vector<CmfInstrument> records_;
  std::map<CmfInstrument, uint32_t> numbers_;
  std::set<std::string> missingUpper_;
  std::vector<std::string> missing_;
  std::set<const BnkInstrument*> packedWarned_;
  std::vector<std::string> packed_;
};

uint32_t TimbreRecords::RecordFor(const TimbreName* name, bool oneSlot) {
  if (!name) return 0;
  auto [named, fresh] = names_.TryEmplace(*name);
  if (fresh) {
    named->in = bank_.Find(*name);
    if (!named->in && missingUpper_.insert(Upper(*name)).second) missing_.push_back(*name);
  }
  if (!named->in) return 0;
  std::optional<uint32_t>& record = named->records[oneSlot];
  if (!record) {
    if (HasFieldsBeyondWidths(*named->in, oneSlot) && packedWarned_.insert(named->in).second)
      packed_.push_back(
          "timbre " + std::string(*name) +
          " has fields beyond their widths; packed into its registers as the ROL player packs them");
    record = Number(oneSlot ? CmfRecordOneOp(*named->in) : CmfRecordTwoOp(*named->in));
  }
  return *record;
}

uint32_t TimbreRecords::Number(const CmfInstrument& record) {
  auto [it, fresh] = numbers_.emplace(record, static_cast<uint32_t>(records_.size()));
  if (fresh) records_.push_back(record);
  return it->second;
}

// What a note's program and velocity are made from: its instrument as the bank has it
// (a record of TimbreRecords), what sounds, the level the ROL player gives the sounding
// slot (the carrier, or a drum's only slot), and the level AdPlug should keep in the
// partner's slot (-1: none that matters). No velocity gives that level on every
// player, so the program is a copy of the record carrying it, with a velocity the
// driver family leaves (nearly) as it is; the levels are made coarser until the
// song's copies fit the CMF's 128.
struct InstrumentAtLevel {
  uint32_t record = 0;
  Sound sound = Sound::Melodic;
  uint8_t level = 0;
  int8_t partnerLevel = -1;
};

// ChooseLevel for one target, remembered per sound, level and partner's level:
// asked for every instrument at a level at every level step tried.
class LevelMemo {
 public:
  explicit LevelMemo(const DriverTarget& target) : target_(&target) {}
  NoteLevel Choose(Sound sound, uint8_t want, int partner) {
    if (!LevelDependsOnPartner(*target_, sound)) partner = -1;
    const size_t i = (static_cast<size_t>(sound) * 64 + std::min<size_t>(want, 63)) * 65 +
                     static_cast<size_t>(std::clamp(partner, -1, 63) + 1);
    std::optional<NoteLevel>& answer = answers_[i];
    if (!answer) answer = ChooseLevel(*target_, sound, want, partner);
    return *answer;
  }

 private:
  const DriverTarget* target_;
  std::vector<std::optional<NoteLevel>> answers_ = std::vector<std::optional<NoteLevel>>(6 * 64 * 65);
};

// What one conversion works out once and then looks up, each answer under what it
// depends on: the level answers (per sound, level and partner's level) and the pitch
// answers (per song key, key sent and bend step; pitch_memo.h).
struct ConversionMemo {
  ConversionMemo(const DriverTarget& target, PitchMemo* shared)
      : levels(target), pitches(shared ? *shared : own) {}
  LevelMemo levels;
  PitchMemo own;  // unless the caller keeps them
  PitchMemo& pitches;
};

// A program and its velocity for each instrument at a level, at the song's level step.
struct Programs {
  std::vector<CmfInstrument> records;  // in the order first used
  std::vector<int> program;            // per instrument at a level
  std::vector<uint8_t> velocity;
};

class Converter {
 public:
  Converter(const RolSong& song, const Bank& bank, const Options& opt, PitchMemo* keyChoices)
      : song_(song), opt_(opt), timbres_(bank), memo_(*opt.driver, keyChoices) {}

  Result<Conversion> Run();

 private:
  class VoiceWalk;

  void ReadVoices();
  void WalkVoices();
  uint32_t InstrumentNumber(const InstrumentAtLevel& instrument);
  // The finest level step at which the song's instruments make at most 128 copies (63
  // when none does), and the programs at a step.
  int LevelStep();
  NoteLevel LevelAt(const InstrumentAtLevel& instrument, int step);
  CmfInstrument CopyAt(const InstrumentAtLevel& instrument, int step);
  Programs ProgramsAt(int step);
  // What all voices send, merged in the order it is sent, into the track, with each
  // instrument's program and velocity; the count of note-ons written.
  size_t Write(CmfTrack& track, const TempoMap& tempo, unsigned tps, const Programs& programs) const;
  // Whether a voice sends anything: one the mode plays, with a note that sounds.
  bool Sends(size_t v) const { return !sent_[v].starts.empty(); }
  Sound SoundOf(size_t v) const {
    return SoundOfVoice(song_.melodic, v);
  }
  // The level the ROL driver keeps in the partner's slot at a drum hit, -1 when the
  // partner sounds nothing then.
  int PartnerLevel(const DrumSlot& drum, uint32_t tick);

  const RolSong& song_;
  const Options& opt_;
  std::vector<VoiceEvents> voices_;
  // The lists that were not in order or ran past the voice's end, put so.
  std::vector<std::vector<RolTimbreEvent>> ownTimbres_;
  std::vector<std::vector<RolValueEvent>> ownValues_;
  std::vector<VoiceSent> sent_;  // per voice
  TimbreRecords timbres_;
  // Each instrument at a level, in the order first asked, and its number.
  std::vector<InstrumentAtLevel> instruments_;
  // by record and sound (a block each, made when first asked), then level and partner's
  std::vector<std::unique_ptr<std::vector<uint32_t>>> instrumentNumbers_;
  ConversionMemo memo_;
  TomPitch tomPitch_;
  std::array<PartnerCursor, 11> partnerAt_{};  // per partner voice
};

// One voice's conversion, tick by tick, as the ROL player plays it: at each tick at
// which something happens on the voice, the changes are taken in; a note that starts
// is given its instrument, key and pitch; otherwise the changes reach the note that
// sounds where the players allow.
class Converter::VoiceWalk {
 public:
  VoiceWalk(Converter& c, size_t voice);
  void Run();

 private:
  static constexpr uint32_t kNever = UINT32_MAX;  // 65535 notes of 65535 ticks end before it
  uint32_t NextTick() const;
  void TakeChanges(uint32_t tick);
  void StartNote(uint32_t tick);
  void FollowChanges(uint32_t tick);
  // The instrument at its level a note starting now plays, with the partner's level.
  uint32_t InstrumentNow(int partnerLevel);

  Converter& c_;
  const size_t voice_;
  const Sound sound_;
  const DrumSlot* const drum_;  // none for a melodic voice
  VoiceEvents& events_;
  VoiceSent& sent_;
  // The heads of the voice's lists: the next note to start, the first not yet ended,
  // the next timbre, volume and pitch events.
  size_t nextNote_ = 0, firstNotEnded_ = 0, nextTimbre_ = 0, nextVolume_ = 0, nextPitch_ = 0;
  // What the ROL player has now on the voice.
  const TimbreName* timbre_ = nullptr;  // none before the first timbre event
  std::optional<uint32_t> record_ = 0;  // its record, once asked
  int volume_ = 127;
  uint16_t bend_ = 0x2000;
  bool timbreChanged_ = false, bendChanged_ = false;
  // What the channel plays now.
  ChannelSetting setting_;
  NoteKey note_;  // of the note now on: the song's key and the key sent
  bool noteSounds_ = false;
};

Converter::VoiceWalk::VoiceWalk(Converter& c, size_t voice)
    : c_(c),
      voice_(voice),
      sound_(c.SoundOf(voice)),
      drum_(sound_ == Sound::Melodic ? nullptr : &kDrumSlots[voice - kFirstDrumVoice]),
      events_(c.voices_[voice]),
      sent_(c.sent_[voice]) {
  sent_.channel = drum_ ? drum_->channel : static_cast<uint8_t>(voice_);
  sent_.order = drum_ ? drum_->order : sent_.channel;
}

void Converter::VoiceWalk::Run() {
  if (events_.spans.empty()) return;
  sent_.starts.reserve(events_.spans.size());
  sent_.changes.reserve(events_.timbres.size() + events_.pitches.size());  // the most there can be
  bool first = true;
  for (uint32_t tick = NextTick(); tick != kNever; tick = NextTick()) {
    TakeChanges(tick);
    if (first) {
      // Nothing sounds before the voice's first event, so the first program is the one
      // in effect then, set at the start before any note.
      first = false;
      setting_.instrument = InstrumentNow(-1);
      sent_.setUp = setting_;
    }
    if (nextNote_ < events_.spans.size() && events_.spans[nextNote_].start == tick) StartNote(tick);
    else FollowChanges(tick);
  }
}

uint32_t Converter::VoiceWalk::NextTick() const {
  // The earliest of the heads of the voice's sorted lists.
  const auto& spans = events_.spans;
  uint32_t t = kNever;
  if (nextNote_ < spans.size()) t = spans[nextNote_].start;
  if (firstNotEnded_ < spans.size()) t = std::min(t, spans[firstNotEnded_].end);
  if (nextTimbre_ < events_.timbres.size()) t = std::min(t, events_.timbres[nextTimbre_].tick);
  if (nextVolume_ < events_.volumes.size()) t = std::min(t, events_.volumes[nextVolume_].tick);
  if (nextPitch_ < events_.pitches.size()) t = std::min(t, events_.pitches[nextPitch_].tick);
  return t;
}

void Converter::VoiceWalk::TakeChanges(uint32_t tick) {
  const auto& spans = events_.spans;
  while (firstNotEnded_ < spans.size() && spans[firstNotEnded_].end <= tick) ++firstNotEnded_;
  if (noteSounds_ && spans[nextNote_ - 1].end == tick) noteSounds_ = false;
  timbreChanged_ = nextTimbre_ < events_.timbres.size() && events_.timbres[nextTimbre_].tick == tick;
  if (timbreChanged_) {
    const TimbreName* name = &events_.timbres[nextTimbre_++].name;
    // Songs repeat a name event after event: the same name has the same record.
    if (!timbre_ || !(*name == *timbre_)) record_.reset();
    timbre_ = name;
  }
  if (nextVolume_ < events_.volumes.size() && events_.volumes[nextVolume_].tick == tick)
    volume_ = RolVolume(events_.volumes[nextVolume_++].value);
  bendChanged_ = false;
  if (nextPitch_ < events_.pitches.size() && events_.pitches[nextPitch_].tick == tick) {
    const uint16_t bend = RolBend(events_.pitches[nextPitch_++].value);
    bendChanged_ = bend != bend_;
    bend_ = bend;
  }
}

void Converter::VoiceWalk::StartNote(uint32_t tick) {
  const NoteSpan& span = events_.spans[nextNote_];
  uint8_t& keySent = events_.keys[nextNote_];  // the song's key until it is sent
  ++nextNote_;
  int key = keySent;
  int partnerLevel = -1;
  if (drum_) {
    if (sound_ == Sound::TOM) c_.tomPitch_.Add(tick, key);
    key = c_.tomPitch_.KeyFor(sound_, tick, key);
    partnerLevel = c_.PartnerLevel(*drum_, tick);
  }
  setting_.instrument = InstrumentNow(partnerLevel);
  if (drum_) {
    // A drum hit takes its channel's detune with it: the ROL player's tuning.
    setting_.pitch.detune = DrumDetune(key);
  } else {
    size_t during = nextPitch_;
    while (during < events_.pitches.size() && events_.pitches[during].tick < span.end) ++during;
    note_ = c_.memo_.pitches.ChooseKey(key, bend_, events_.pitches.subspan(nextPitch_, during - nextPitch_));
    key = note_.key;
    setting_.pitch = c_.memo_.pitches.PitchFor(note_, bend_);
  }
  sent_.starts.push_back(setting_);
  keySent = static_cast<uint8_t>(key);
  noteSounds_ = true;
}

void Converter::VoiceWalk::FollowChanges(uint32_t tick) {
  // A volume change reaches the next note: CMF has no level change players honour.
  const bool bendReaches = bendChanged_ && noteSounds_ && !drum_;
  if (!timbreChanged_ && !bendReaches) return;
  if (timbreChanged_) setting_.instrument = InstrumentNow(-1);
  if (bendReaches) setting_.pitch = c_.memo_.pitches.PitchFor(note_, bend_);
  sent_.changes.push_back({tick, setting_});
}

uint32_t Converter::VoiceWalk::InstrumentNow(int partnerLevel) {
  // The record is asked for when a note or a program needs it, after the partner's.
  if (!record_) record_ = c_.timbres_.RecordFor(timbre_, OneSlot(sound_));
  const CmfInstrument& record = c_.timbres_.Record(*record_);
  return c_.InstrumentNumber(
      {*record_, sound_, RolTotalLevel(record[3] & 63, volume_), static_cast<int8_t>(partnerLevel)});
}

int Converter::PartnerLevel(const DrumSlot& drum, uint32_t tick) {
  if (!drum.partnerVoice) return -1;
  const size_t v = *drum.partnerVoice;
  std::optional<PartnerState> p = PartnerAt(voices_[v], tick, partnerAt_[v]);
  if (!p) return -1;
  // The partners (hi-hat, tom-tom) sound in one slot.
  const CmfInstrument& record = timbres_.Record(timbres_.RecordFor(p->timbre, OneSlot(SoundOf(v))));
  return RolTotalLevel(record[2] & 63, p->vol);
}

uint32_t Converter::InstrumentNumber(const InstrumentAtLevel& instrument) {
  // Only the partner levels of the sounds whose level depends on them (a snare's and a
  // cymbal's) count: the others' blocks have one.
  constexpr uint32_t kNotYet = UINT32_MAX;
  const size_t block = instrument.record * 6 + static_cast<size_t>(instrument.sound);
  if (block >= instrumentNumbers_.size()) instrumentNumbers_.resize(block + 1);
  std::unique_ptr<std::vector<uint32_t>>& numbers = instrumentNumbers_[block];
  const size_t partners = LevelDependsOnPartner(*opt_.driver, instrument.sound) ? 65 : 1;
  if (!numbers) numbers = std::make_unique<std::vector<uint32_t>>(64 * partners, kNotYet);
  uint32_t& number = (*numbers)[instrument.level * partners +
                                (partners > 1 ? static_cast<size_t>(instrument.partnerLevel + 1) : 0)];
  if (number == kNotYet) {
    number = static_cast<uint32_t>(instruments_.size());
    instruments_.push_back(instrument);
  }
  return number;
}

void Converter::ReadVoices() {
  // Each voice as its player plays it: rests and zero-length notes sound nothing.
  for (const RolVoice& rv : song_.voices) {
    VoiceEvents& n = voices_.emplace_back();
    n.length = rv.Length();
    n.timbres = Normalise(rv.timbres, n.length, ownTimbres_.emplace_back());
    n.volumes = Normalise(rv.volumes, n.length, ownValues_.emplace_back());
    if (SoundOf(voices_.size() - 1) == Sound::Melodic)
      n.pitches = Normalise(rv.pitches, n.length, ownValues_.emplace_back());
    n.spans.reserve(rv.notes.size());
    n.keys.reserve(rv.notes.size());
    uint32_t t = 0;
    for (const RolNote& note : rv.notes) {
      if (note.Sounds()) {
        n.spans.push_back({t, t + note.duration});
        n.keys.push_back(static_cast<uint8_t>(ClampKey(note.key)));
      }
      t += note.duration;
    }
  }
}

void Converter::WalkVoices() {
  sent_.resize(voices_.size());
  // The tom-tom first: its notes tune three other drums.
  const size_t voices = std::min(song_.PlayedVoices(), song_.voices.size());
  if (!song_.melodic) VoiceWalk(*this, kTomVoice).Run();
  for (size_t v = 0; v < voices; ++v)
    if (song_.melodic || v != kTomVoice) VoiceWalk(*this, v).Run();
}

NoteLevel Converter::LevelAt(const InstrumentAtLevel& instrument, int step) {
  const int partner =
      instrument.partnerLevel >= 0 ? Coarse(static_cast<uint8_t>(instrument.partnerLevel), step) : -1;
  return memo_.levels.Choose(instrument.sound, Coarse(instrument.level, step), partner);
}

CmfInstrument Converter::CopyAt(const InstrumentAtLevel& instrument, int step) {
  CmfInstrument copy = timbres_.Record(instrument.record);
  copy[3] = static_cast<uint8_t>((copy[3] & 0xC0) | LevelAt(instrument, step).tl);
  if (OneSlot(instrument.sound)) copy[2] = copy[3];
  return copy;
}

int Converter::LevelStep() {
  // Distinct timbres alone cannot be merged: a step fits when its copies number at most
  // 128, and a step that does not is known at its 129th.
  std::set<CmfInstrument> copies;
  int step = 1;
  for (; step < 63; ++step) {
    copies.clear();
    for (const InstrumentAtLevel& instrument : instruments_) {
      copies.insert(CopyAt(instrument, step));
      if (copies.size() > 128) break;
    }
    if (copies.size() <= 128) break;
  }
  return step;
}

Programs Converter::ProgramsAt(int step) {
  // Programs are numbered in the order their instruments were first asked.
  Programs p;
  std::map<CmfInstrument, int> numbers;
  p.program.reserve(instruments_.size());
  p.velocity.reserve(instruments_.size());
  for (const InstrumentAtLevel& instrument : instruments_) {
    auto [it, fresh] = numbers.emplace(CopyAt(instrument, step), static_cast<int>(p.records.size()));
    if (fresh) p.records.push_back(it->first);
    p.program.push_back(it->second);
    p.velocity.push_back(LevelAt(instrument, step).velocity);
  }
  return p;
}

size_t Converter::Write(CmfTrack& track, const TempoMap& tempo, unsigned tps,
                        const Programs& programs) const {
  size_t noteOns = 0;
  // Each voice's lists are in order, so a tick's events are those at their heads: taken
  // phase by phase (the notes that end, then the changes and the notes that begin), and
  // of a phase voice by voice in their channels' order. Of a setting, what the channel
  // has already is left out.
  struct Channel {
    const VoiceSent* sent;
    std::span<const NoteSpan> spans;  // the notes not yet started
    const uint8_t* key;               // sent for the next one
    const ChannelSetting* start;      // the next one's setting
    size_t change = 0;                // the next change
    uint32_t offTick = UINT32_MAX;  // the end of the note now on
    uint8_t offKey = 0;
    int program = -1;
    uint32_t instrument = 0;
    Detune detune{};
    uint16_t bend = 0x2000;
    uint32_t next = 0;  // the tick of its next event (Next), kept
    uint32_t Next() const {
      uint32_t t = offTick;
      if (change < sent->changes.size()) t = std::min(t, sent->changes[change].tick);
      if (!spans.empty()) t = std::min(t, spans.front().start);
      return t;
    }
    void Send(CmfTrack& track, uint64_t at, const ChannelSetting& s, const Programs& programs) {
      const uint8_t channel = sent->channel;
      instrument = s.instrument;
      if (programs.program[instrument] != program) {
        program = programs.program[instrument];
        track.Channel(at, static_cast<uint8_t>(0xC0 | channel), static_cast<uint8_t>(program));
      }
      if (!(s.pitch.detune == detune)) {
        detune = s.pitch.detune;
        track.Channel(at, static_cast<uint8_t>(0xB0 | channel), detune.controller, detune.value);
      }
      if (s.pitch.bend != bend) {
        bend = s.pitch.bend;
        track.Channel(at, static_cast<uint8_t>(0xE0 | channel), static_cast<uint8_t>(bend & 0x7F),
                      static_cast<uint8_t>(bend >> 7));
      }
    }
  };
  std::vector<Channel> channels;
  for (size_t v = 0; v < sent_.size(); ++v)
    if (Sends(v))
      channels.push_back({&sent_[v], voices_[v].spans, voices_[v].keys.data(), sent_[v].starts.data()});
  std::sort(channels.begin(), channels.end(),
            [](const Channel& a, const Channel& b) { return a.sent->order < b.sent->order; });
  // Every channel's set-up is at tick 0, before anything else.
  const uint64_t start = tempo.CmfTick(0, tps);
  for (Channel& c : channels) c.Send(track, start, c.sent->setUp, programs);
  for (Channel& c : channels) c.next = c.Next();
  size_t segment = 0;  // of the tempo map, at the tick now written
  uint32_t tick = UINT32_MAX;
  for (const Channel& c : channels) tick = std::min(tick, c.next);
  while (tick != UINT32_MAX) {
    const uint64_t at = tempo.CmfTick(tick, tps, segment);
    for (Channel& c : channels)
      if (c.offTick == tick) {
        track.Channel(at, static_cast<uint8_t>(0x90 | c.sent->channel), c.offKey, 0);
        c.offTick = UINT32_MAX;
      }
    // The changes and the notes that begin; each channel's next tick then, the earliest
    // of them the next written.
    uint32_t next = UINT32_MAX;
    for (Channel& c : channels) {
      if (c.next == tick) {
        const auto& changes = c.sent->changes;
        if (c.change < changes.size() && changes[c.change].tick == tick)
          c.Send(track, at, changes[c.change++].setting, programs);
        if (!c.spans.empty() && c.spans.front().start == tick) {
          c.Send(track, at, *c.start++, programs);
          c.offKey = *c.key++;
          c.offTick = c.spans.front().end;
          const uint8_t velocity = programs.velocity[c.instrument];
          track.Channel(at, static_cast<uint8_t>(0x90 | c.sent->channel), c.offKey, velocity);
          noteOns += velocity != 0;
          c.spans = c.spans.subspan(1);
        }
        c.next = c.Next();
      }
      next = std::min(next, c.next);
    }
    tick = next;
  }
  return noteOns;
}

Result<Conversion> Converter::Run() {
  using R = Result<Conversion>;
  ReadVoices();
  WalkVoices();
  std::vector<std::string> notes = timbres_.Packed();

  // A CMF holds 128 records. Levels baked into records are made coarser until the song
  // fits.
  const int step = LevelStep();
  Programs programs = ProgramsAt(step);
  if (programs.records.size() > 128)
    return R::Failure("the song needs " + std::to_string(programs.records.size()) +
                      " instruments; a CMF holds at most 128");
  if (step > 1)
    notes.push_back("levels rounded to steps of " + std::to_string(step) + " to fit 128 instruments");

  const TempoMap tempo(song_.basicTempo, song_.tickBeat, song_.tempo);
  const size_t voices = std::min(song_.PlayedVoices(), song_.voices.size());
  uint32_t songEnd = 0;
  size_t noteCount = 0;
  for (size_t v = 0; v < voices; ++v) songEnd = std::max(songEnd, voices_[v].length);
  for (const VoiceEvents& n : voices_) noteCount += n.spans.size();
  std::array<bool, 16> used{};
  for (size_t v = 0; v < sent_.size(); ++v)
    if (Sends(v)) used[sent_[v].channel] = true;
  uint8_t global = 0;
  for (int c = 0; c < 16; ++c)
    if (used[c]) {
      global = static_cast<uint8_t>(c);
      break;
    }
  const unsigned tps = SongClock(tempo, songEnd, opt_.ticksPerSecond);
  const uint64_t endTime = tempo.CmfTick(songEnd, tps);
  if (endTime > kMaxVlq) return R::Failure("the song is too long for a CMF at this tempo");
  CmfTrack track;
  // An event takes 3 or 4 bytes, mostly (a delta, a status when it changes, its data): a
  // note's on and off, and its start's or a change's program, detune and bend. Room for
  // all, so that the track is not copied as it grows (pages not written cost nothing).
  size_t changes = 0;
  for (const VoiceSent& v : sent_) changes += v.changes.size();
  track.Reserve(4 * (5 * noteCount + 3 * changes) + 16);
  // Rhythm mode is set first: it resets every channel's program in the driver. The
  // ROL player runs with the chip's AM and vibrato depth off; AdPlug honours 0x63.
  track.Channel(0, static_cast<uint8_t>(0xB0 | global), 0x67, song_.melodic ? 0 : 1);
  track.Channel(0, static_cast<uint8_t>(0xB0 | global), 0x63, 0);
  used[global] = true;
  const size_t noteOns = Write(track, tempo, tps, programs);
  track.End(endTime);

  CmfHeaderFields h;
  SetHeaderTempo(h, song_.basicTempo, tps);
  h.channelInUse = used;
  h.title = opt_.title, h.composer = opt_.composer, h.remarks = opt_.remarks;
  if (programs.records.empty()) programs.records.push_back(CmfInstrument{});  // a CMF carries at least one

  Conversion c;
  c.cmf = BuildCmf(h, programs.records, track.TakeBytes());
  c.missing = timbres_.Missing();
  c.instruments = programs.records.size();
  c.notes = notes;
  c.noteOns = noteOns;
  return c;
}

}  // namespace

Result<Conversion> Convert(const RolSong& song, const Bank& bank, const Options& options,
                           PitchMemo* keyChoices) {
  const std::pair<const char*, const std::string*> texts[] = {
      {"title", &options.title}, {"composer", &options.composer}, {"remarks", &options.remarks}};
  for (const auto& [what, text] : texts) {
    std::string problem = HeaderTextProblem(*text, text == &options.remarks ? kMaxRemarks : kMaxTitle);
    if (!problem.empty()) return Result<Conversion>::Failure(std::string("the ") + what + " " + problem);
  }
  Converter c(song, bank, options, keyChoices);
  return c.Run();
}

}  // namespace tambrilo::rol2cmf
