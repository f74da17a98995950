#include "rol2cmf/check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rol2cmf/families/rol_player.h"
#include "rol2cmf/info.h"
#include "rol2cmf/pitch.h"
#include "rol2cmf/tempo.h"

namespace tambrilo::rol2cmf {

namespace {

constexpr double kCents = 100;

struct Played {
  const CmfNote* note;
  size_t index;  // in the replay
  double seconds;
  bool matched = false;
};

// Where a family that holds a note's pitch reaches: the lowest and highest pitch it plays.
struct Reach {
  double lowest = 0, highest = 0;
};

// The pitch errors of a melodic note on each family: at its start, and the worst over
// the start and every bend while it sounds.
void PitchOn(const RolNoteAt& w, const CmfNote& g, const Replay& r, const TempoMap& tempo, unsigned tps,
             const std::vector<Reach>& reaches, CheckedNote& out, std::vector<FamilyCheck>& families,
             size_t i) {
  const int key = g.key;
  const auto players = CmfPlayers();
  std::vector<Reach> reachOfKey(players.size());
  uint64_t startTick = 0;
  if (!w.glide.empty()) {
    for (size_t f = 0; f < players.size(); ++f)
      reachOfKey[f] = {Semitones(players[f]->pitch(key, DetuneSteps(-32), 0x2000)),
                       Semitones(players[f]->pitch(key, DetuneSteps(31), 0x2000))};
    startTick = tempo.CmfTick(w.start, tps);
  }
  // The start is the CMF's to choose; later, a family that holds the pitch keeps the key
  // it was given.
  auto at = [&](uint64_t time, uint16_t bend, bool start) {
    const PitchState st = r.PitchAt(g.channel, time);
    const double target = RolSemitones(w.key, bend);
    if (!start) out.beyondReach = std::max(out.beyondReach, static_cast<float>(BeyondReach(key, target)));
    for (size_t f = 0; f < players.size(); ++f) {
      const PlayerFamily& p = *players[f];
      double want = target;
      if (!p.followsBends) {
        const Reach& reach = start ? reaches[f] : reachOfKey[f];
        want = std::clamp(target, reach.lowest, reach.highest);
      }
      const float error =
          static_cast<float>(std::fabs(Semitones(p.pitch(key, st.detune, st.bend)) - want) * kCents);
      NoteOnFamily& o = families[f].notes[i];
      if (start) {
        o.attackCents = error;
      } else {
        o.glideCents = std::max(o.glideCents, error);
      }
      o.cents = std::max(o.attackCents, o.glideCents);
    }
  };
  at(g.time, w.startBend, true);
  for (const auto& [tick, bend] : w.glide) at(g.time + (tempo.CmfTick(tick, tps) - startTick), bend, false);
}

}  // namespace

CmfCheck CheckCmf(const RolSong& song, const Bank& bank, const CmfMusic& music) {
  CmfCheck c;
  const Replay r = ReplayOf(music);
  const unsigned tps = music.ticksPerSecond;
  const TempoMap tempo(song.basicTempo, song.tickBeat, song.tempo);
  const auto players = CmfPlayers();
  std::vector<std::vector<LevelSpan>> levels;
  std::vector<Reach> reaches;
  for (const PlayerFamily* f : players) {
    levels.push_back(LevelsOn(*f, music, r));
    reaches.push_back(
        {Semitones(f->pitch(12, {}, 0x2000)), Semitones(f->pitch(107, DetuneSteps(31), 0x2000))});
    c.families.push_back({f, {}, {}});
  }
  // The CMF's notes by what sounds, in time order.
  std::array<std::vector<Played>, 6> played;
  for (size_t i = 0; i < r.notes.size(); ++i) {
    const CmfNote& n = r.notes[i];
    played[static_cast<size_t>(n.sound)].push_back({&n, i, double(n.time) / tps});
  }
  for (auto& p : played)
    std::stable_sort(p.begin(), p.end(),
                     [](const Played& a, const Played& b) { return a.seconds < b.seconds; });
  const double window = std::max(3.0 / tps, 0.05);

  const size_t voices = std::min(song.PlayedVoices(), song.voices.size());
  size_t count = 0;
  for (size_t v = 0; v < voices; ++v)
    for (const RolNote& n : song.voices[v].notes) count += n.Sounds();
  c.notes.reserve(count);
  for (FamilyCheck& f : c.families) f.notes.reserve(count);
  for (size_t v = 0; v < voices; ++v) {
    const Sound sound = SoundOfVoice(song.melodic, v);
    const bool drum = sound != Sound::Melodic;
    const int expected = ChannelOfVoice(song.melodic, v);
    auto& pool = played[static_cast<size_t>(sound)];
    size_t from = 0;
    for (const RolNoteAt& w : RolNotes(song, bank, v)) {
      CheckedNote n;
      n.voice = v;
      n.tick = w.start;
      n.seconds = tempo.Seconds(w.start);
      n.sound = sound;
      n.key = w.key;
      n.level = w.level;
      while (from < pool.size() && pool[from].seconds < n.seconds - window) ++from;
      // The nearest unmatched note in time: within a tick first, on the voice's own
      // channel next, the nearest key.
      Played* best = nullptr;
      auto rank = [&](const Played& p) {
        double dt = std::fabs(p.seconds - n.seconds);
        return std::tuple{dt * tps > 1 + 1e-9, p.note->channel != expected,
                          drum ? 0 : std::abs(p.note->key - w.key), dt};
      };
      for (size_t i = from; i < pool.size() && pool[i].seconds <= n.seconds + window; ++i)
        if (!pool[i].matched && (!best || rank(pool[i]) < rank(*best))) best = &pool[i];
      const size_t i = c.notes.size();
      for (FamilyCheck& f : c.families) f.notes.emplace_back();
      if (best) {
        best->matched = true;
        const CmfNote& g = *best->note;
        const double ticks = std::fabs(best->seconds - n.seconds) * tps;
        for (size_t f = 0; f < players.size(); ++f) {
          NoteOnFamily& o = c.families[f].notes[i];
          o.present = true;
          o.ticks = static_cast<float>(ticks);
          o.levelSteps = levels[f][best->index].Distance(w.level);
        }
        PitchOn(w, g, r, tempo, tps, reaches, n, c.families, i);
      }
      c.notes.push_back(n);
    }
  }
  for (const auto& pool : played)
    for (const Played& p : pool) c.extra += !p.matched;

  for (FamilyCheck& f : c.families) {
    FamilySummary& s = f.summary;
    for (size_t i = 0; i < c.notes.size(); ++i) {
      const NoteOnFamily& o = f.notes[i];
      const CheckedNote& n = c.notes[i];
      if (!o.present) {
        ++s.missing;
        continue;
      }
      s.within += o.Within();
      if (o.ticks > s.worstTicks) s.worstTicks = o.ticks, s.worstTicksAt = n.seconds;
      if (o.cents > s.worstCents) s.worstCents = o.cents, s.worstCentsAt = n.seconds;
      if (o.levelSteps > s.worstLevel) s.worstLevel = o.levelSteps, s.worstLevelAt = n.seconds;
    }
  }
  const Uncarried u = FindUncarried(song, &bank);
  c.depthNotes = u.depthNotes;
  c.volumeInsideNotes = u.volumeInsideNotes;
  c.beyondReachNotes = u.glidesBeyondReach;
  c.largestGapCents = u.largestGap * kCents;
  return c;
}

std::vector<std::string> TimbresNotInBank(const RolSong& song, const Bank& bank) {
  std::vector<std::string> out;
  for (UsedTimbre& t : UsedTimbres(song))
    if (!bank.Find(t.name)) out.push_back(std::move(t.name));
  return out;
}

Result<CmfCheck> CheckSong(const RolSong& song, const Bank& bank, std::span<const uint8_t> cmf) {
  auto music = ReadCmfMusic(cmf);
  if (!music) return Result<CmfCheck>::Failure(music.Error());
  return CheckCmf(song, bank, music.Value());
}

std::string DescribeCheck(const CmfCheck& c) {
  std::string out;
  char buf[512];
  for (const FamilyCheck& f : c.families) {
    const FamilySummary& s = f.summary;
    std::snprintf(
        buf, sizeof buf,
        "%s: %zu of %zu notes and drum hits within 1 tick, 10 cents and 1 level step; %zu missing, "
        "%zu extra; worst timing %.1f ticks at %.2f s, pitch %.1f cents at %.2f s, level %d steps at "
        "%.2f s\n",
        f.family->name, s.within, c.notes.size(), s.missing, c.extra, s.worstTicks, s.worstTicksAt,
        s.worstCents, s.worstCentsAt, s.worstLevel, s.worstLevelAt);
    out += buf;
  }
  std::snprintf(
      buf, sizeof buf,
      "no CMF carries: vibrato and tremolo depth on %zu notes, %zu volume changes inside notes, %zu "
      "glides beyond the drivers' detune reach (largest gap %.1f cents)\n",
      c.depthNotes, c.volumeInsideNotes, c.beyondReachNotes, c.largestGapCents);
  out += buf;
  return out;
}

}  // namespace tambrilo::rol2cmf
