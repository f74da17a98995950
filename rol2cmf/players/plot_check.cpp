/*
 * Gathers a song, its check and the CMF's extra notes into the plain value that the SVG drawing
 * takes. The lanes are built first, because the notes, the roll marks and the band marks refer to
 * a voice by the lane number that laneOf then holds. Song ticks become seconds through one
 * TempoMap, while checked notes and extras bring their own seconds, so that everything lands on
 * one time axis.
 */
#include "rol2cmf/players/plot_check.h"

#include <algorithm>

#include "platform/ascii.h"
#include "rol2cmf/players/info.h"
#include "rol2cmf/formats/layout.h"
#include "rol2cmf/players/players.h"
#include "rol2cmf/formats/tempo.h"

namespace tambrilo::rol2cmf {

namespace {

// The instruments a voice plays, in the order it first takes them.
std::string Instruments(const RolVoice& voice) {
  std::vector<std::string> seen;
  std::string out;
  const uint32_t end = voice.Length();
  for (const RolTimbreEvent& t : voice.timbres) {
    const std::string upper = platform::AsciiUpper(t.name);
    // Names are compared in upper case, so Piano and PIANO are listed once, in the spelling met
    // first. A change at or past the voice's length has no note left to play it.
    if (t.tick >= end || std::find(seen.begin(), seen.end(), upper) != seen.end()) continue;
    seen.push_back(upper);
    out += (out.empty() ? "" : ", ") + std::string(t.name);
  }
  return out;
}

}  // namespace

Plot PlotOfCheck(const RolSong& song, const Bank& bank, const CmfCheck& check,
                 const std::vector<ExtraNote>& extras, const PlotFiles& files) {
  Plot p;
  p.song = files.names.song, p.bank = files.bank;
  p.cmf = files.names.cmf.empty() ? "made in memory (--driver=" + files.names.driver + ")" : files.names.cmf;
  if (files.writtenFor) p.writtenFor = files.writtenFor->name;
  p.verdict = CheckVerdict(check, files.names);
  const TempoMap tempo(song.basicTempo, song.tickBeat, song.tempo);
  const size_t voices = std::min(song.PlayedVoices(), song.voices.size());
  // The voice of each CMF channel, as the conversion lays them out.
  std::array<size_t, 16> voiceOf;
  // The value voices, one past the last, stands for "no voice". That is why used and laneOf have
  // one element more than there are voices: the value can index them directly.
  voiceOf.fill(voices);
  for (size_t v = 0; v < voices; ++v) voiceOf[ChannelOfVoice(song.melodic, v)] = v;

  // A lane for each voice that sounds or that the CMF plays on.
  std::vector<bool> used(voices + 1);
  for (size_t v = 0; v < voices; ++v)
    used[v] = std::any_of(song.voices[v].notes.begin(), song.voices[v].notes.end(),
                          [](const RolNote& n) { return n.Sounds(); });
  // The mask keeps the index within the 16 entries. An extra on a channel without a voice sets
  // used[voices], which the lane loop does not read.
  for (const ExtraNote& e : extras) used[voiceOf[e.channel & 15]] = true;
  std::vector<uint16_t> laneOf(voices + 1);
  for (size_t v = 0; v < voices; ++v) {
    if (!used[v]) continue;
    // The lane is the position in p.lanes, so unused voices leave no gap: with voices 0 and 2
    // used, voice 2 gets lane 1.
    laneOf[v] = static_cast<uint16_t>(p.lanes.size());
    const RolVoice& voice = song.voices[v];
    const DrumPlace* drum = DrumOfVoice(song.melodic, v);
    std::string name = std::to_string(v) + (drum ? std::string(" ") + drum->name : "");
    name += voice.name.empty() ? "" : " " + voice.name;
    p.lanes.push_back({name, Instruments(voice), drum != nullptr});
    for (const RolNoteAt& n : RolNotes(song, bank, v))
      p.notes.push_back({static_cast<float>(tempo.Seconds(n.start)), static_cast<float>(tempo.Seconds(n.end)),
                         laneOf[v], static_cast<int16_t>(n.key)});
  }
  // Past the last lane: a channel that no voice of the song plays.
  laneOf[voices] = static_cast<uint16_t>(p.lanes.size());
  // The minimum sends a voice number beyond the played ones to the lane past the last, so the mark
  // is kept and the index stays in range.
  auto lane = [&](size_t v) { return laneOf[std::min(v, voices)]; };

  std::vector<UncarriedAt> where;
  FindUncarried(song, &bank, &where);
  for (const UncarriedAt& u : where)
    p.roll[static_cast<size_t>(u.kind)].push_back(
        {static_cast<float>(tempo.Seconds(u.tick)), static_cast<float>(u.amount), lane(u.voice)});

  for (const FamilyCheck& f : check.families) {
    PlotBand& band = p.bands.emplace_back();
    band.family = f.family->name;
    auto mark = [&](MarkKind k, const CheckedNote& n, float amount) {
      band.marks[static_cast<size_t>(k)].push_back({static_cast<float>(n.seconds), amount, lane(n.voice)});
    };
    // f.notes runs parallel to check.notes: entry i of both is the same note.
    for (size_t i = 0; i < check.notes.size(); ++i) {
      const CheckedNote& n = check.notes[i];
      const NoteOnFamily& o = f.notes[i];
      // Silent and missing notes get that one mark and no other. The remaining kinds add up: a
      // note both late and off pitch is marked twice.
      if (n.silent) {
        mark(MarkKind::Silent, n, 0);
        continue;
      }
      if (!o.present) {
        mark(MarkKind::Missing, n, 0);
        continue;
      }
      if (o.TimingOff()) mark(MarkKind::Timing, n, o.ticks);
      if (o.PitchOff()) mark(MarkKind::Pitch, n, o.Cents());
      if (o.LevelOff()) mark(MarkKind::Level, n, static_cast<float>(o.levelSteps));
    }
    // Extras belong to the CMF and not to a family, so the same ones are repeated in each band.
    for (const ExtraNote& e : extras)
      band.marks[static_cast<size_t>(MarkKind::Extra)].push_back(
          {e.seconds, 0, lane(voiceOf[e.channel & 15])});
  }
  return p;
}

}  // namespace tambrilo::rol2cmf
