/*
 * Pairs the sounding notes of a song's played voices with the notes a CMF replays, and measures
 * for four player models how far each pair is apart in time, pitch and level. CheckSong parses the
 * bytes for CheckCmf, which sorts the replayed notes into one pool per sound, lets each song note
 * claim at most one of them, and sums the errors that PitchOn and LevelsOf help to find. The
 * per-family arrays follow the order of kPlayerFamilies, by which DescribeCheck names its lines.
 */
#include "rol2cmf/check.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "rol2cmf/info.h"
#include "rol2cmf/pitch.h"
#include "rol2cmf/tempo.h"

namespace tambrilo::rol2cmf {

const char* PlayerFamilyName(PlayerFamily f) {
  switch (f) {
    case PlayerFamily::Driver11:
      return "drivers 1.11-1.22";
    case PlayerFamily::Driver13:
      return "drivers 1.30-1.34";
    case PlayerFamily::Adplug:
      return "AdPlug up to 2.4";
    case PlayerFamily::AdplugRewritten:
      return "AdPlug with pull request 268";
  }
  return "";
}

namespace {

constexpr double kCents = 100;

bool OneSlot(Sound s) { return s == Sound::SD || s == Sound::TOM || s == Sound::CYM || s == Sound::HH; }

// The pointer reaches into the Replay that CheckCmf holds, so that object must outlive the pools.
// Once matched is set, no later song note can claim the entry.
struct Played {
  const CmfNote* note;
  double seconds;
  bool matched = false;
};

// The pitch errors of a melodic note on each family: at its start, and the worst over
// the start and every bend while it sounds.
void PitchOn(const RolNoteAt& w, const CmfNote& g, const Replay& r, const TempoMap& tempo, unsigned tps,
             CheckedNote& out) {
  const int key = g.key;
  // On the drivers, a song note that starts outside these two bounds is measured against the
  // nearer one. Being static, they are computed once.
  static const double lowest = Semitones(DriverPitch(12, {}));
  static const double highest = Semitones(DriverPitch(107, DetuneSteps(31)));
  // Without bends these stay 0 and unread: the lambda uses them only when start is false, which
  // only the glide entries pass.
  double reachLo = 0, reachHi = 0;
  uint64_t startTick = 0;
  if (!w.glide.empty()) {
    reachLo = Semitones(DriverPitch(key, DetuneSteps(-32)));
    reachHi = Semitones(DriverPitch(key, DetuneSteps(31)));
    startTick = tempo.CmfTick(w.start, tps);
  }
  // The start is the CMF's to choose; later, the drivers hold the key they were given.
  auto at = [&](uint64_t time, uint16_t bend, bool start) {
    const PitchState st = r.PitchAt(g.channel, time);
    const double target = RolSemitones(w.key, bend);
    const double driverTarget = start ? std::clamp(target, lowest, highest) : std::clamp(target, reachLo, reachHi);
    if (!start) out.beyondReach = std::max(out.beyondReach, static_cast<float>(BeyondReach(key, target)));
    const double driver = std::fabs(Semitones(DriverPitch(key, st.detune)) - driverTarget);
    // Both driver families share one error, taken against the clamped target; the two AdPlug
    // models are held to the song's unclamped pitch.
    const float errors[4] = {
        static_cast<float>(driver * kCents),
        static_cast<float>(driver * kCents),
        static_cast<float>(std::fabs(Semitones(AdplugPitch(key, st.detune, st.bend)) - target) * kCents),
        static_cast<float>(std::fabs(Semitones(RewrittenAdplugPitch(key, st.detune, st.bend)) - target) * kCents),
    };
    for (size_t f = 0; f < 4; ++f) {
      NoteOnFamily& o = out.on[f];
      if (start) {
        o.attackCents = errors[f];
      } else {
        o.glideCents = std::max(o.glideCents, errors[f]);
      }
      o.cents = std::max(o.attackCents, o.glideCents);
    }
  };
  at(g.time, w.startBend, true);
  // Bends are timed from the CMF note's own start, so a late note is not charged with a pitch
  // error as well. If the song's start maps to tick 100, a bend to 130, and the CMF note begins at
  // 101, the replay is sampled at 131.
  for (const auto& [tick, bend] : w.glide) at(g.time + (tempo.CmfTick(tick, tps) - startTick), bend, false);
}

// The first two entries both belong to the V11 model: one-slot drums get a second level from tl11,
// for other sounds the two are equal. The caller counts the worse one.
std::array<int, 4> LevelsOf(const CmfNote& g) {
  int d11 = DriverLevel(DriverFamily::V11, g.sound, g.tl, g.velocity);
  int d11b = OneSlot(g.sound) ? DriverLevel(DriverFamily::V11, g.sound, g.tl11, g.velocity) : d11;
  return {d11, d11b, DriverLevel(DriverFamily::V13, g.sound, g.tl, g.velocity), g.adplugLevel};
}

}  // namespace

CmfCheck CheckCmf(const RolSong& song, const Bank& bank, const CmfMusic& music) {
  CmfCheck c;
  const Replay r = ReplayOf(music);
  const unsigned tps = music.ticksPerSecond;
  const TempoMap tempo(song.basicTempo, song.tickBeat, song.tempo);
  // The CMF's notes by what sounds, in time order.
  std::array<std::vector<Played>, 6> played;
  for (const auto& notes : r.notes)
    for (const CmfNote& n : notes) played[static_cast<size_t>(n.sound)].push_back({&n, double(n.time) / tps});
  // The search below stops at the first note past its window, so each pool must be in ascending
  // time.
  for (auto& p : played)
    std::stable_sort(p.begin(), p.end(),
                     [](const Played& a, const Played& b) { return a.seconds < b.seconds; });
  // Three CMF ticks, but at least 0.05 s: at 100 ticks a second three ticks are only 0.03 s, so
  // 0.05 holds; at 20 they are 0.15 s.
  const double window = std::max(3.0 / tps, 0.05);

  const size_t voices = std::min(song.PlayedVoices(), song.voices.size());
  size_t count = 0;
  for (size_t v = 0; v < voices; ++v)
    for (const RolNote& n : song.voices[v].notes) count += n.Sounds();
  c.notes.reserve(count);
  for (size_t v = 0; v < voices; ++v) {
    const bool drum = !song.melodic && v >= 6;
    // In rhythm mode voice 6 is expected on channel 11 and voice 10 on channel 15; other voices
    // keep their own number.
    const int expected = drum ? static_cast<int>(5 + v) : static_cast<int>(v);
    const Sound sound = SoundOf(expected, drum);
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
      // The first field that differs decides, and false sorts before true: a note 0.5 ticks off on
      // another channel beats one 2 ticks off on the expected channel. The comparison below is
      // strict, so of equal notes the earlier stays.
      auto rank = [&](const Played& p) {
        double dt = std::fabs(p.seconds - n.seconds);
        return std::tuple{dt * tps > 1 + 1e-9, p.note->channel != expected,
                          drum ? 0 : std::abs(p.note->key - w.key), dt};
      };
      for (size_t i = from; i < pool.size() && pool[i].seconds <= n.seconds + window; ++i)
        if (!pool[i].matched && (!best || rank(pool[i]) < rank(*best))) best = &pool[i];
      if (best) {
        best->matched = true;
        const CmfNote& g = *best->note;
        const double ticks = std::fabs(best->seconds - n.seconds) * tps;
        auto levels = LevelsOf(g);
        const int l11 = std::max(std::abs(levels[0] - w.level), std::abs(levels[1] - w.level));
        const int steps[4] = {l11, std::abs(levels[2] - w.level), std::abs(levels[3] - w.level),
                              std::abs(g.rewrittenLevel - w.level)};
        const bool silent[4] = {std::max(levels[0], levels[1]) >= 63, levels[2] >= 63, levels[3] >= 63,
                                g.rewrittenLevel >= 63};
        for (size_t f = 0; f < 4; ++f) {
          n.on[f].silent = silent[f] && w.level < 63;
          n.on[f].present = true;
          n.on[f].ticks = static_cast<float>(ticks);
          n.on[f].levelSteps = steps[f];
        }
        PitchOn(w, g, r, tempo, tps, n);
      }
      c.notes.push_back(n);
    }
  }
  for (const auto& pool : played)
    for (const Played& p : pool)
      if (!p.matched) c.extras.push_back({p.seconds, p.note->channel});
  c.extra = c.extras.size();

  // A pair is marked present on all four families at once, so missing is the same for each.
  // Missing notes leave the worst values alone, and a tie keeps the note met first.
  for (size_t f = 0; f < 4; ++f) {
    FamilySummary& s = c.families[f];
    for (const CheckedNote& n : c.notes) {
      const NoteOnFamily& o = n.on[f];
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
  // These figures come from the song and bank alone; the CMF under check does not change them.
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
  for (size_t f = 0; f < 4; ++f) {
    const FamilySummary& s = c.families[f];
    std::snprintf(
        buf, sizeof buf,
        "%s: %zu of %zu notes and drum hits within 1 tick, 10 cents and 1 level step; %zu missing, "
        "%zu extra; worst timing %.1f ticks at %.2f s, pitch %.1f cents at %.2f s, level %d steps at "
        "%.2f s\n",
        PlayerFamilyName(kPlayerFamilies[f]), s.within, c.notes.size(), s.missing, c.extra, s.worstTicks,
        s.worstTicksAt, s.worstCents, s.worstCentsAt, s.worstLevel, s.worstLevelAt);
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
