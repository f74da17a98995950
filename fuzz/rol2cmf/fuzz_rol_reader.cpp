// Fuzz target for the ROL and BNK readers: every input is read as both. A song or bank
// that parses must read back equal from what the writer makes of it. A song that
// parses is converted for both targets with a small fixed bank, and a bank that parses
// converts a small fixed song; every CMF made must pass the structural checker. A bank's
// listing (--list-bank) is made whenever its name list reads, and carries no control byte.
#include <cstdint>
#include <cstdlib>
#include <cstdio>
#include <span>

#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/conversion/convert.h"
#include "rol2cmf/players/families/family.h"
#include "rol2cmf/cli/list_bank.h"
#include "rol2cmf/formats/rol.h"
#include "tests/rol2cmf/cmf_check.h"

using namespace tambrilo;

using namespace rol2cmf;

namespace {

Bank FixedBank() {
  Bank b;
  BnkInstrument in;
  in.mod.ar = 15, in.car.ar = 15, in.mod.tl = 10, in.car.tl = 3, in.mod.fm = 1;
  for (const char* name : {"PIANO1", "BASS1", "SNARE", "TOM", "CYMBAL", "HIHAT", "BDRUM"}) b.instruments[name] = in;
  return b;
}

RolSong FixedSong(const Bank& bank) {
  RolSong s;
  s.tickBeat = 4;
  s.melodic = false;
  s.basicTempo = 120;
  s.tempo = {{0, 1.0f}, {3, 1.5f}};
  s.voices.resize(11);
  size_t v = 0;
  // One voice per instrument of the bank, as many as there are voices.
  for (const auto& [name, in] : bank.instruments) {
    if (v == 11) break;
    RolVoice& voice = s.voices[v++];
    voice.notes = {{60, 2}, {0, 1}, {64, 3}};
    voice.timbres = {{0, name}};
    voice.volumes = {{0, 0.7f}, {3, 1.0f}};
    voice.pitches = {{0, 1.0f}, {2, 1.6f}};
  }
  return s;
}

void ConvertAndCheck(const RolSong& song, const Bank& bank) {
  for (const DriverTarget& f : DriverTargets()) {
    Options o;
    o.driver = &f;
    if (&f != &DefaultDriverTarget()) o.title = "Fuzzed", o.remarks = "texts before the instruments";
    auto c = Convert(song, bank, o);
    if (!c) continue;  // a song may be too long or need too many instruments
    auto problems = cmfcheck::Check(c->cmf);
    if (!problems.empty()) {
      std::fprintf(stderr, "converted CMF is unsound: %s\n", problems.front().c_str());
      std::abort();
    }
  }
}

void Fail(const char* why) {
  std::fprintf(stderr, "%s\n", why);
  std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const Bank bank = FixedBank();
  std::span<const uint8_t> bytes(data, size);
  auto song = ReadRol(bytes);
  if (song) {
    auto again = ReadRol(WriteRol(song.Value()));
    if (!again || !(again.Value() == song.Value())) Fail("a song read back differs from the one written");
    ConvertAndCheck(song.Value(), bank);
  }
  auto listing = ListBank(bytes);
  if (listing.Ok() != ReadBnkEntries(bytes).Ok()) Fail("a bank's listing and its name list disagree");
  if (listing)
    for (unsigned char c : listing.Value())
      if ((c < 0x20 && c != '\n') || c >= 0x7F) Fail("a bank's listing holds a control byte");
  auto fuzzedBank = ReadBnk(bytes);
  if (fuzzedBank) {
    auto entries = ReadBnkEntries(bytes);
    if (!entries) Fail("a bank reads, its name list does not");
    auto again = ReadBnk(WriteBnk(entries.Value()));
    if (!again || !(again->instruments == fuzzedBank->instruments))
      Fail("a bank read back differs from the one written");
    ConvertAndCheck(FixedSong(fuzzedBank.Value()), fuzzedBank.Value());
  }
  return 0;
}
