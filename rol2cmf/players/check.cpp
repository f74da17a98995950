#include "rol2cmf/players/check.h"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "rol2cmf/players/families/rol_player.h"
#include "rol2cmf/formats/flat_map.h"
#include "rol2cmf/players/info.h"
#include "rol2cmf/players/pitch.h"
#include "rol2cmf/formats/tempo.h"

namespace tambrilo::rol2cmf {

namespace {

constexpr double kCents = 100;

// Where a family that holds a note's pitch reaches: the lowest and highest pitch it plays.
struct Reach {
  double lowest = 0, highest = 0;
};

// What the check asks of the families' pitch, each answer worked out once: their reach
// over the keys, and the errors of a note's pitch at one time (a song at the format's
// limits asks some hundred thousand times about a few thousand of these).
class FamilyPitches {
 public:
  explicit FamilyPitches(std::span<const PlayerFamily* const> families)
      : families_(families), reach_(HeldPitchReach()) {
    for (const PlayerFamily* f : families_)
      song_.push_back(
          {Semitones(f->pitch(12, {}, 0x2000)), Semitones(f->pitch(107, DetuneSteps(reach_.up), 0x2000))});
  }
  // For a note of songKey under a bend, sent as key with a channel's detune and bend: the
  // error in cents on each family (in the table's order), then how far the target lies
  // beyond the drivers' reach around the key (semitones). At the start (the CMF's to
  // choose) a family that holds the pitch reaches over the song's keys, later only around
  // the key it was given. Remembered under all they depend on: the ROL player plays the
  // bend by its step.
  std::span<const float> Errors(int key, PitchState st, int songKey, uint16_t bend, bool start) {
    const int step = RolBendStep(bend);
    const uint64_t word = static_cast<uint64_t>(key & 255) | uint64_t{st.detune.controller} << 8 |
                          uint64_t{st.detune.value} << 16 | uint64_t{st.bend} << 24 |
                          static_cast<uint64_t>(songKey & 255) << 40 |
                          static_cast<uint64_t>(step + 32) << 48 | uint64_t{start} << 54;
    const auto [at, isNew] = known_.TryEmplace(word);
    if (isNew) {
      *at = static_cast<uint32_t>(errors_.size());
      const double target = RolSemitonesAtStep(songKey, step);
      for (size_t f = 0; f < families_.size(); ++f) {
        const PlayerFamily& p = *families_[f];
        double want = target;
        if (!p.followsBends) {
          const Reach& reach = start ? song_[f] : AroundKey(f, key);
          want = std::clamp(target, reach.lowest, reach.highest);
        }
        errors_.push_back(
            static_cast<float>(std::fabs(Semitones(p.pitch(key, st.detune, st.bend)) - want) * kCents));
      }
      errors_.push_back(static_cast<float>(BeyondReach(key, target)));
    }
    return std::span(errors_).subspan(*at, families_.size() + 1);
  }

 private:
  // Around a key sent, for the detunes it can be sent with.
  const Reach& AroundKey(size_t family, int key) {
    const size_t k = static_cast<size_t>(key) & 255;  // a CMF's key is one byte
    if (aroundKey_.empty()) aroundKey_.resize(256 * families_.size());
    if (!aroundKnown_[k]) {
      aroundKnown_[k] = true;
      for (size_t f = 0; f < families_.size(); ++f)
        aroundKey_[k * families_.size() + f] = {
            Semitones(families_[f]->pitch(key, DetuneSteps(-reach_.down), 0x2000)),
            Semitones(families_[f]->pitch(key, DetuneSteps(reach_.up), 0x2000))};
    }
    return aroundKey_[k * families_.size() + family];
  }

  std::span<const PlayerFamily* const> families_;
  DetuneReach reach_;
  std::vector<Reach> song_, aroundKey_;
  std::array<bool, 256> aroundKnown_{};
  FlatMap<uint64_t, uint32_t> known_;  // where each question's answers start in errors_
  std::vector<float> errors_;
};

// The pitch errors of a melodic note on each family: at its start, and the worst over
// the start and every bend while it sounds.
void PitchOn(const RolNoteAt& w, const CmfNote g, PitchWalk& walk, const TempoMap& tempo, unsigned tps,
             FamilyPitches& pitches, CheckedNote& out, std::span<NoteOnFamily> on) {
  const uint64_t startTick = w.glide.empty() ? 0 : tempo.CmfTick(w.start, tps);
  auto at = [&](uint64_t time, uint16_t bend, bool start) {
    const std::span<const float> errors = pitches.Errors(g.key, walk.At(g.channel, time), w.key, bend, start);
    if (!start) out.beyondReach = std::max(out.beyondReach, errors[on.size()]);
    for (size_t f = 0; f < on.size(); ++f) {
      NoteOnFamily& o = on[f];
      if (start) {
        o.attackCents = errors[f];
      } else {
        o.glideCents = std::max(o.glideCents, errors[f]);
      }
    }
  };
  at(g.time, w.startBend, true);
  for (const auto& [tick, bend] : w.glide) at(g.time + (tempo.CmfTick(tick, tps) - startTick), bend, false);
}

// The replay's notes that the song's have matched, as bits, with the count of those
// before each word: the families' levels come in the replay's order, and each of the
// song's notes finds its own by its match's rank among them.
class MatchedNotes {
 public:
  explicit MatchedNotes(size_t count) : words_((count + 63) / 64) {}
  bool Has(uint32_t i) const { return words_[i / 64] >> (i % 64) & 1; }
  void Add(uint32_t i) { words_[i / 64] |= uint64_t{1} << (i % 64); }
  // Once every match is in: the matched notes in the replay's order.
  std::vector<uint32_t> InOrder() {
    std::vector<uint32_t> out;
    before_.reserve(words_.size());
    for (size_t w = 0; w < words_.size(); ++w) {
      before_.push_back(static_cast<uint32_t>(out.size()));
      for (uint64_t bits = words_[w]; bits; bits &= bits - 1)
        out.push_back(static_cast<uint32_t>(64 * w + static_cast<size_t>(std::countr_zero(bits))));
    }
    return out;
  }
  // After InOrder: where a matched note stands in it.
  size_t Rank(uint32_t i) const {
    return before_[i / 64] +
           static_cast<size_t>(std::popcount(words_[i / 64] & ((uint64_t{1} << (i % 64)) - 1)));
  }

 private:
  std::vector<uint64_t> words_;
  std::vector<uint32_t> before_;
};

}  // namespace

CmfCheck CheckCmf(const RolSong& song, const Bank& bank, const CmfMusic& music,
                  std::vector<ExtraNote>* extras, CheckDetail detail, PitchMemo* keyChoices) {
  CmfCheck c;
  const bool keep = detail == CheckDetail::Notes;
  const Replay r = ReplayOf(music);
  const unsigned tps = music.ticksPerSecond;
  const TempoMap tempo(song.basicTempo, song.tickBeat, song.tempo);
  const auto players = CmfPlayers();
  FamilyPitches pitches(players);
  PitchWalk walk(r);
  for (const PlayerFamily* f : players) c.families.push_back({f, {}, {}});
  // The CMF's notes by what sounds, in time order and of one time by channel (the
  // replay is in time order already).
  std::array<std::vector<uint32_t>, 6> played;
  for (size_t i = 0; i < r.NoteCount(); ++i)
    played[static_cast<size_t>(r.Note(i).sound)].push_back(static_cast<uint32_t>(i));
  auto earlier = [&](uint32_t a, uint32_t b) {
    const uint64_t ta = r.TimeOf(a), tb = r.TimeOf(b);
    return ta != tb ? ta < tb : r.Note(a).channel < r.Note(b).channel;
  };
  for (auto& p : played)
    if (!std::is_sorted(p.begin(), p.end(), earlier)) std::stable_sort(p.begin(), p.end(), earlier);
  MatchedNotes matched(r.NoteCount());
  auto secondsOf = [&](uint32_t i) { return double(r.TimeOf(i)) / tps; };
  const double window = std::max(3.0 / tps, 0.05);

  const size_t voices = std::min(song.PlayedVoices(), song.voices.size());
  for (size_t v = 0; v < voices; ++v)
    for (const RolNote& n : song.voices[v].notes) c.noteCount += n.Sounds();
  if (keep) {
    c.notes.reserve(c.noteCount);
    for (FamilyCheck& f : c.families) f.notes.reserve(c.noteCount);
  }
  // What the summaries ask of each note once the levels are known: the replay's note it
  // matched, and on which families it is in place but for its level.
  constexpr uint32_t kNone = UINT32_MAX;
  struct Placed {
    uint32_t match = kNone;  // then its rank among those matched
    uint32_t tick = 0;
    uint16_t inTimeAndTune = 0;  // a bit a family, in the table's order
    uint8_t level = 0;
    bool silent = false;
  };
  std::vector<Placed> placed;
  placed.reserve(c.noteCount);
  std::vector<NoteOnFamily> on(players.size());  // the note's on each family
  for (size_t v = 0; v < voices; ++v) {
    const Sound sound = SoundOfVoice(song.melodic, v);
    const bool drum = sound != Sound::Melodic;
    const int expected = ChannelOfVoice(song.melodic, v);
    const auto& pool = played[static_cast<size_t>(sound)];
    size_t from = 0, segment = 0;
    for (const RolNoteAt& w : RolNotes(song, bank, v)) {
      CheckedNote n;
      n.voice = static_cast<uint16_t>(v);
      n.tick = w.start;
      n.seconds = tempo.Seconds(w.start, segment);
      n.sound = sound;
      n.key = w.key;
      n.level = w.level;
      n.silent = w.silent;
      c.silent += w.silent;
      while (from < pool.size() && secondsOf(pool[from]) < n.seconds - window) ++from;
      // The nearest unmatched note in time: within a tick first, on the voice's own
      // channel next, the nearest key.
      auto rank = [&](uint32_t p) {
        const CmfNote g = r.Note(p);
        double dt = std::fabs(secondsOf(p) - n.seconds);
        return std::tuple{dt * tps > 1 + 1e-9, g.channel != expected, drum ? 0 : std::abs(g.key - w.key), dt};
      };
      uint32_t best = kNone;
      decltype(rank(0)) bestRank;
      for (size_t i = from; i < pool.size() && secondsOf(pool[i]) <= n.seconds + window; ++i)
        if (!matched.Has(pool[i]))
          if (const auto k = rank(pool[i]); best == kNone || k < bestRank) best = pool[i], bestRank = k;
      std::fill(on.begin(), on.end(), NoteOnFamily{});
      if (best != kNone) {
        matched.Add(best);
        const float ticks = static_cast<float>(std::fabs(secondsOf(best) - n.seconds) * tps);
        for (NoteOnFamily& o : on) o.present = true, o.ticks = ticks;
        PitchOn(w, r.Note(best), walk, tempo, tps, pitches, n, on);
      }
      Placed p{best, n.tick, 0, n.level, n.silent};
      for (size_t f = 0; f < players.size(); ++f) {
        const NoteOnFamily& o = on[f];
        FamilySummary& s = c.families[f].summary;
        if (keep) c.families[f].notes.push_back(o);
        if (n.silent) continue;
        if (!o.present) {
          ++s.missing;
          continue;
        }
        p.inTimeAndTune |= static_cast<uint16_t>((!o.TimingOff() && !o.PitchOff()) << f);
        if (o.ticks > s.worstTicks) s.worstTicks = o.ticks, s.worstTicksAt = n.seconds;
        if (o.Cents() > s.worstCents) s.worstCents = o.Cents(), s.worstCentsAt = n.seconds;
      }
      placed.push_back(p);
      if (keep) c.notes.push_back(n);
    }
  }
  for (const auto& pool : played)
    for (uint32_t p : pool)
      if (!matched.Has(p)) {
        ++c.extra;
        if (extras)
          extras->push_back({static_cast<float>(secondsOf(p)), static_cast<uint8_t>(r.Note(p).channel)});
      }
  // Each family's levels of the CMF notes matched, and so which notes are in place.
  const std::vector<LevelSpan> levels = LevelsOn(players, music, r, matched.InOrder());
  for (Placed& p : placed)
    if (p.match != kNone) p.match = static_cast<uint32_t>(matched.Rank(p.match));  // now its rank
  for (size_t f = 0; f < players.size(); ++f) {
    FamilySummary& s = c.families[f].summary;
    for (size_t i = 0; i < placed.size(); ++i) {
      const Placed& p = placed[i];
      if (p.match == kNone) continue;
      const NoteOnFamily level{
          .levelSteps = static_cast<int16_t>(levels[p.match * players.size() + f].Distance(p.level))};
      if (keep) c.families[f].notes[i].levelSteps = level.levelSteps;
      if (p.silent) continue;
      s.within += (p.inTimeAndTune >> f & 1) && !level.LevelOff();
      if (level.levelSteps > s.worstLevel)
        s.worstLevel = level.levelSteps, s.worstLevelAt = tempo.Seconds(p.tick);
    }
  }
  const Uncarried u = FindUncarried(song, &bank, nullptr, keyChoices);
  c.depthNotes = u.depthNotes;
  c.volumeInsideNotes = u.volumeInsideNotes;
  c.beyondReachNotes = u.glidesBeyondReach;
  c.largestGapCents = u.largestGap * kCents;
  return c;
}

Result<CmfCheck> CheckSong(const RolSong& song, const Bank& bank, std::span<const uint8_t> cmf,
                           std::vector<ExtraNote>* extras, CheckDetail detail, PitchMemo* keyChoices) {
  auto music = ReadCmfMusic(cmf);
  if (!music) return Result<CmfCheck>::Failure(music.Error());
  return CheckCmf(song, bank, music.Value(), extras, detail, keyChoices);
}

std::vector<const PlayerFamily*> ExactFamilies(const CmfCheck& c) {
  std::vector<const PlayerFamily*> out;
  for (const FamilyCheck& f : c.families)
    if (f.summary.within == c.noteCount) out.push_back(f.family);
  return out;
}

namespace {

// "A", "A and B", "A, B and C", each after `before`.
std::string Listed(const std::vector<const PlayerFamily*>& families, const std::string& before) {
  std::string out;
  for (size_t i = 0; i < families.size(); ++i)
    out += (i == 0 ? "" : i + 1 == families.size() ? " and " : ", ") + before + families[i]->name;
  return out;
}

// A time into the song as minutes and seconds.
std::string MinutesSeconds(double seconds) {
  const long s = std::lround(std::max(0.0, seconds));
  char buf[32];
  std::snprintf(buf, sizeof buf, "%ld:%02ld", s / 60, s % 60);
  return buf;
}

}  // namespace

std::string CheckVerdict(const CmfCheck& c, const CheckNames& names) {
  const std::string cmf =
      names.cmf.empty() ? names.song + ", converted with --driver=" + names.driver + "," : names.cmf;
  const std::string song = names.cmf.empty() ? "the song" : names.song;
  const std::vector<const PlayerFamily*> exact = ExactFamilies(c);
  std::string out;
  if (exact.empty()) {
    const FamilyCheck* nearest = nullptr;
    for (const FamilyCheck& f : c.families)
      if (!nearest || f.summary.within > nearest->summary.within) nearest = &f;
    out = cmf + " plays as " + song + " on no player family";
    if (nearest)
      out += "; " + std::string(nearest->family->name) + " comes nearest, with " +
             std::to_string(nearest->summary.within) + " of " + std::to_string(c.noteCount) +
             " notes in place";
    return out + ".";
  }
  out = cmf + " plays as " + song + " " + Listed(exact, "on ");
  // The --driver value the CMF was made with: the one given for a CMF made in memory;
  // for a file, that of the first target whose family plays it as the song.
  std::string madeWith = names.cmf.empty() ? names.driver : "";
  for (const DriverTarget& t : DriverTargets())
    if (madeWith.empty() && std::find(exact.begin(), exact.end(), t.family) != exact.end())
      madeWith = t.Option();
  // The other families, by the --driver value whose CMFs they play as the song, where
  // that is another value.
  std::vector<std::string> options;
  for (const FamilyCheck& f : c.families) {
    const std::string option = f.family->option;
    const bool isExact = std::find(exact.begin(), exact.end(), f.family) != exact.end();
    if (!isExact && option != madeWith && std::find(options.begin(), options.end(), option) == options.end())
      options.push_back(option);
  }
  for (const std::string& option : options) {
    std::vector<const PlayerFamily*> those;
    for (const FamilyCheck& f : c.families)
      if (f.family->option == option && std::find(exact.begin(), exact.end(), f.family) == exact.end())
        those.push_back(f.family);
    out += "; for " + Listed(those, "") + ", convert with --driver=" + option;
  }
  return out + ".";
}

std::string DescribeCheck(const CmfCheck& c, const CheckNames& names) {
  std::string out = CheckVerdict(c, names) + "\n";
  char buf[512];
  std::snprintf(buf, sizeof buf,
                "%zu notes and drum hits; in place: within 1 tick, 10 cents and 1 level step\n", c.noteCount);
  out += buf;
  size_t width = 13;  // "player family"
  for (const FamilyCheck& f : c.families) width = std::max(width, std::strlen(f.family->name));
  const int w = static_cast<int>(width);
  const char* const kRow = "%-*s %6s %7s %5s %9s %10s %8s\n";
  std::snprintf(buf, sizeof buf, "%-*s %6s %7s %5s %29s\n", w, "", "in", "", "",
                "the worst, and when (m:ss)");
  out += buf;
  std::snprintf(buf, sizeof buf, kRow, w, "player family", "place", "missing", "extra", "ticks", "cents",
                "steps");
  out += buf;
  for (const FamilyCheck& f : c.families) {
    const FamilySummary& s = f.summary;
    char timing[48], pitch[48], level[48];
    std::snprintf(timing, sizeof timing, "%.1f %s", s.worstTicks, MinutesSeconds(s.worstTicksAt).c_str());
    std::snprintf(pitch, sizeof pitch, "%.1f %s", s.worstCents, MinutesSeconds(s.worstCentsAt).c_str());
    std::snprintf(level, sizeof level, "%d %s", s.worstLevel, MinutesSeconds(s.worstLevelAt).c_str());
    std::snprintf(buf, sizeof buf, kRow, w, f.family->name, std::to_string(s.within).c_str(),
                  std::to_string(s.missing).c_str(), std::to_string(c.extra).c_str(), timing, pitch, level);
    out += buf;
  }
  if (c.silent > 0) {
    std::snprintf(buf, sizeof buf,
                  "%zu of them play silent on every player: their instruments are not in the bank\n",
                  c.silent);
    out += buf;
  }
  std::snprintf(
      buf, sizeof buf,
      "no CMF carries: vibrato and tremolo depth on %zu notes,\n"
      "  %zu volume changes inside notes,\n"
      "  %zu glides beyond the drivers' detune reach (largest gap %.1f cents)\n",
      c.depthNotes, c.volumeInsideNotes, c.beyondReachNotes, c.largestGapCents);
  out += buf;
  return out;
}

}  // namespace tambrilo::rol2cmf
