/*
 * Builds the picture's plain value from a song, its check and the file names, and words the
 * verdict itself. Lanes are handed out first, to voices with a sounding note or an extra CMF note;
 * the notes, roll marks and band marks then find their lane through laneOf. Whatever has no lane
 * of its own shares the number just past the last one. The check's results per family are indexed
 * in the order of kPlayerFamilies, which is also the order of the bands.
 */
#include "rol2cmf/plot_check.h"

#include <algorithm>

#include "platform/ascii.h"
#include "rol2cmf/info.h"
#include "rol2cmf/players.h"
#include "rol2cmf/tempo.h"

namespace tambrilo::rol2cmf {

namespace {

// Indexed by voice number less 6, so the order must agree with the voices that VoiceOfChannel
// gives for channels 11 to 15.
constexpr const char* kDrumNames[] = {"BD", "SD", "TOM", "CYM", "HH"};

// The voice a CMF channel plays, as the conversion assigns them.
std::optional<size_t> VoiceOfChannel(const RolSong& song, int channel) {
  // A melodic song maps channels 0 to 8 straight to voices. With drums, channels 0 to 5 are voices
  // 0 to 5 and channels 11 to 15 are voices 6 to 10, so channel 12 is voice 7, the SD; channels 6
  // to 10 have no voice.
  if (song.melodic) return channel < 9 ? std::optional<size_t>(channel) : std::nullopt;
  if (channel < 6) return channel;
  if (channel >= 11 && channel <= 15) return channel - 5;
  return std::nullopt;
}

// The instruments a voice plays, in the order it first takes them.
std::string Instruments(const RolVoice& voice) {
  std::vector<std::string> seen;
  std::string out;
  const uint32_t end = voice.Length();
  for (const RolTimbreEvent& t : voice.timbres) {
    const std::string upper = platform::AsciiUpper(t.name);
    // Spellings that differ only in case count as one instrument, and a change at or past the
    // voice's end is left out because no note follows it.
    if (t.tick >= end || std::find(seen.begin(), seen.end(), upper) != seen.end()) continue;
    seen.push_back(upper);
    out += (out.empty() ? "" : ", ") + std::string(t.name);
  }
  return out;
}

// Speaks of the family the CMF was written for when that is known, and otherwise names the
// families where all notes are within and no extras exist. Extras raise the count of differing
// notes but not the total: 97 of 100 notes within and 2 extras give "5 of 100 notes play
// otherwise".
std::string Verdict(const CmfCheck& c, const std::optional<PlayerFamily>& writtenFor) {
  auto clean = [&](size_t f) { return c.families[f].within == c.notes.size() && c.extras.empty(); };
  auto otherwise = [&](size_t f) { return c.notes.size() - c.families[f].within + c.extras.size(); };
  if (writtenFor) {
    // The position in the table is the index into c.families, so writtenFor must be one of the
    // table's entries.
    const auto f = static_cast<size_t>(
        std::find(kPlayerFamilies.begin(), kPlayerFamilies.end(), *writtenFor) - kPlayerFamilies.begin());
    if (clean(f)) return std::string("plays as the song on ") + PlayerFamilyName(*writtenFor);
    return std::to_string(otherwise(f)) + " of " + std::to_string(c.notes.size()) +
           " notes play otherwise on " + PlayerFamilyName(*writtenFor);
  }
  std::string on;
  for (size_t f = 0; f < kPlayerFamilies.size(); ++f)
    if (clean(f)) on += (on.empty() ? "" : ", ") + std::string(PlayerFamilyName(kPlayerFamilies[f]));
  return on.empty() ? "plays otherwise than the song on every family" : "plays as the song on " + on;
}

}  // namespace

Plot PlotOfCheck(const RolSong& song, const Bank& bank, const CmfCheck& check, const PlotFiles& files) {
  Plot p;
  p.song = files.song, p.bank = files.bank, p.cmf = files.cmf;
  if (files.writtenFor) p.writtenFor = PlayerFamilyName(*files.writtenFor);
  p.verdict = Verdict(check, files.writtenFor);
  const TempoMap tempo(song.basicTempo, song.tickBeat, song.tempo);
  const size_t voices = std::min(song.PlayedVoices(), song.voices.size());

  // A lane for each voice that sounds or that the CMF plays on.
  std::vector<bool> used(voices);
  for (size_t v = 0; v < voices; ++v)
    used[v] = std::any_of(song.voices[v].notes.begin(), song.voices[v].notes.end(),
                          [](const RolNote& n) { return n.Sounds(); });
  for (const CmfCheck::Extra& e : check.extras)
    if (auto v = VoiceOfChannel(song, e.channel); v && *v < voices) used[*v] = true;
  // Marks a voice without a lane; 0 could not serve, being the first lane's number.
  constexpr uint16_t kNone = 0xFFFF;
  std::vector<uint16_t> laneOf(voices, kNone);
  for (size_t v = 0; v < voices; ++v) {
    if (!used[v]) continue;
    laneOf[v] = static_cast<uint16_t>(p.lanes.size());
    const RolVoice& voice = song.voices[v];
    // Voices from 6 up are drums only when the song is not melodic; in a melodic song 6 to 8 are
    // ordinary voices.
    const bool drum = !song.melodic && v >= 6;
    std::string name = std::to_string(v) + (drum ? std::string(" ") + kDrumNames[v - 6] : "");
    name += voice.name.empty() ? "" : " " + voice.name;
    p.lanes.push_back({name, Instruments(voice), drum});
    for (const RolNoteAt& n : RolNotes(song, bank, v))
      p.notes.push_back({static_cast<float>(tempo.Seconds(n.start)), static_cast<float>(tempo.Seconds(n.end)),
                         laneOf[v], static_cast<int16_t>(n.key)});
  }
  const auto other = static_cast<uint16_t>(p.lanes.size());
  // Voices out of range and voices without a lane both fall to other, so their marks are still
  // drawn instead of being lost.
  auto lane = [&](size_t v) { return v < voices && laneOf[v] != kNone ? laneOf[v] : other; };

  std::vector<UncarriedAt> where;
  FindUncarried(song, &bank, &where);
  for (const UncarriedAt& u : where)
    p.roll[static_cast<size_t>(u.kind)].push_back(
        {static_cast<float>(tempo.Seconds(u.tick)), static_cast<float>(u.amount), lane(u.voice)});

  for (size_t f = 0; f < kPlayerFamilies.size(); ++f) {
    PlotBand& band = p.bands.emplace_back();
    band.family = PlayerFamilyName(kPlayerFamilies[f]);
    auto mark = [&](MarkKind k, const CheckedNote& n, float amount) {
      band.marks[static_cast<size_t>(k)].push_back({static_cast<float>(n.seconds), amount, lane(n.voice)});
    };
    for (const CheckedNote& n : check.notes) {
      const NoteOnFamily& o = n.on[f];
      // A missing note has no timing, pitch or level to compare, so it gets this mark alone.
      if (!o.present) {
        mark(MarkKind::Missing, n, 0);
        continue;
      }
      if (o.TimingOff()) mark(MarkKind::Timing, n, o.ticks);
      if (o.PitchOff()) mark(MarkKind::Pitch, n, o.cents);
      // Silence takes the place of the level mark only; timing and pitch marks set above stay.
      if (o.silent) {
        mark(MarkKind::Silent, n, 0);
      } else if (o.LevelOff()) {
        mark(MarkKind::Level, n, static_cast<float>(o.levelSteps));
      }
    }
    for (const CmfCheck::Extra& e : check.extras) {
      const auto v = VoiceOfChannel(song, e.channel);
      band.marks[static_cast<size_t>(MarkKind::Extra)].push_back(
          {static_cast<float>(e.seconds), 0, v ? lane(*v) : other});
    }
  }
  return p;
}

}  // namespace tambrilo::rol2cmf
