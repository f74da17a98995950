// BNK instrument bank ("ADLIB-"), read and written, and the mapping of its records to
// OPL registers.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <string>
#include <vector>

#include "rol2cmf/formats/flat_map.h"
#include "rol2cmf/formats/result.h"
#include "rol2cmf/formats/rol.h"

namespace tambrilo::rol2cmf {

// One operator's parameters, one byte each as stored (unused bytes may hold anything).
struct BnkOperator {
  uint8_t ksl = 0, mult = 0, fb = 0, ar = 0, sl = 0, eg = 0, dr = 0, rr = 0, tl = 0, am = 0, vib = 0, ksr = 0,
          fm = 0;
  bool operator==(const BnkOperator&) const = default;
};

struct BnkInstrument {
  uint8_t mode = 0;   // 0 melodic, 1 percussive
  uint8_t voice = 0;  // for percussive ones: the voice meant (6..10)
  BnkOperator mod, car;
  uint8_t waveMod = 0, waveCar = 0;
  bool operator==(const BnkInstrument&) const = default;
};

struct Bank {
  // Keyed by the upper-cased name; the first record of a name wins.
  std::map<std::string, BnkInstrument> instruments;
  const BnkInstrument* Find(const std::string& name) const;
};

// Bank::Find for the names of one song: a song names a few timbres again and again, so
// each name as spelled is looked up once (up to a few dozen names; more go to the bank).
class BankNames {
 public:
  explicit BankNames(const Bank& bank) : bank_(bank) {}
  const BnkInstrument* Find(const TimbreName& name);

 private:
  const Bank& bank_;
  FlatMap<TimbreName, const BnkInstrument*> seen_;
};

// Decodes one 30-byte data record, and encodes one.
BnkInstrument DecodeBnkRecord(std::span<const uint8_t, 30> bytes);
std::array<uint8_t, 30> EncodeBnkRecord(const BnkInstrument& in);

struct BankEntry {
  std::string name;  // up to 8 characters
  BnkInstrument instrument;
};

// A bank file: the name list at nameOffset (20 or more; the header takes 20 bytes) and
// sorted by name ignoring case, as players binary-search it, then the data records in
// the order given. ReadBnk gives back each name's first entry.
std::vector<uint8_t> WriteBnk(std::span<const BankEntry> entries, uint32_t nameOffset = 28);

// The name list as stored, in its order (empty names and unused records that point
// nowhere left out), each name with its instrument; records, when given, receives each
// entry's data record number. ReadBnk keys them by name.
Result<std::vector<BankEntry>> ReadBnkEntries(std::span<const uint8_t> data,
                                              std::vector<uint16_t>* records = nullptr);
Result<Bank> ReadBnk(std::span<const uint8_t> data);

std::string Upper(std::string s);

// Operator registers as the ROL player packs them: each field shifted into place and
// the fields OR'd unmasked, so a value beyond a field's width (banks hold such, 0xBD in
// a 1-bit field) sets bits of its neighbours; bits beyond the register are dropped.
uint8_t Reg20(const BnkOperator& op);   // AM VIB EG KSR MULT
uint8_t Reg40(const BnkOperator& op);   // KSL TL
uint8_t Reg60(const BnkOperator& op);   // AR DR
uint8_t Reg80(const BnkOperator& op);   // SL RR
// Feedback and connection, from the modulator: FB << 1 | (FM ^ 1) (FM=1 -> bit 0 clear),
// the four bits an OPL2 has.
uint8_t RegC0(const BnkOperator& mod);

// Whether a field the record's registers take from it exceeds its width: of both
// operators and the connection byte for a two-operator record, of the modulator
// alone for a single-slot drum.
bool HasFieldsBeyondWidths(const BnkInstrument& in, bool oneSlot);

using CmfInstrument = std::array<uint8_t, 16>;

// A two-operator record (melodic voices and the bass drum).
CmfInstrument CmfRecordTwoOp(const BnkInstrument& in);
// A single-slot drum (SD, TOM, CYM, HH): the modulator's registers in both halves, so
// players that read either half get the same, and no feedback byte (the drum voices'
// shared channels keep theirs at 0).
CmfInstrument CmfRecordOneOp(const BnkInstrument& in);

}  // namespace tambrilo::rol2cmf
