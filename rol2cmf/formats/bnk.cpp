/*
 * Turns the bytes of an instrument bank into instruments and back, and packs an instrument's
 * fields into CMF records. ReadBnkEntries checks the list offsets against the file size before
 * decoding; ReadBnk then keys the entries by upper-cased name, and Bank::Find upper-cases its
 * argument to match. Encoding and decoding rely on the same field order, so a change to one needs
 * the same change in the other. Field values are decoded without range checks;
 * HasFieldsBeyondWidths is the separate test for them.
 */
#include "rol2cmf/formats/bnk.h"

#include <algorithm>
#include <numeric>

#include "platform/ascii.h"
#include "rol2cmf/formats/bytes.h"

namespace tambrilo::rol2cmf {

std::string Upper(std::string s) { return platform::AsciiUpper(s); }

const BnkInstrument* Bank::Find(const std::string& name) const {
  auto it = instruments.find(Upper(name));
  return it == instruments.end() ? nullptr : &it->second;
}

const BnkInstrument* BankNames::Find(const TimbreName& name) {
  // A name the bank lacks is remembered too, as a null instrument. Hence the pointer to a pointer:
  // outer null means not looked up yet, inner null means known to be missing.
  if (const BnkInstrument* const* seen = seen_.Find(name)) return *seen;
  const BnkInstrument* in = bank_.Find(std::string(name.View()));
  // The cached pointers lead into the bank's map, so the bank must outlive this object and keep
  // its entries.
  if (seen_.Size() < 64) *seen_.TryEmplace(name).first = in;
  return in;
}

namespace {
// A 16-bit data record number, a used flag and 9 bytes of name.
constexpr size_t kNameRecord = 12;
// Mode and voice, 13 bytes for each of two operators, then two waveforms: 2 + 26 + 2.
constexpr size_t kDataRecord = 30;

BnkOperator DecodeOperator(const uint8_t* p) {
  BnkOperator op;
  op.ksl = p[0], op.mult = p[1], op.fb = p[2], op.ar = p[3], op.sl = p[4], op.eg = p[5], op.dr = p[6];
  op.rr = p[7], op.tl = p[8], op.am = p[9], op.vib = p[10], op.ksr = p[11], op.fm = p[12];
  return op;
}

void EncodeOperator(const BnkOperator& op, uint8_t* p) {
  const uint8_t fields[13] = {op.ksl, op.mult, op.fb, op.ar, op.sl, op.eg, op.dr,
                              op.rr,  op.tl,   op.am, op.vib, op.ksr, op.fm};
  std::copy(std::begin(fields), std::end(fields), p);
}
}  // namespace

std::array<uint8_t, 30> EncodeBnkRecord(const BnkInstrument& in) {
  std::array<uint8_t, 30> b{};
  b[0] = in.mode;
  b[1] = in.voice;
  EncodeOperator(in.mod, b.data() + 2);
  EncodeOperator(in.car, b.data() + 15);
  b[28] = in.waveMod;
  b[29] = in.waveCar;
  return b;
}

std::vector<uint8_t> WriteBnk(std::span<const BankEntry> entries, uint32_t nameOffset) {
  ByteWriter w;
  const size_t n = entries.size();
  w.U8(1), w.U8(0);  // version 1.0
  w.Text("ADLIB-", 6);
  w.U16(static_cast<unsigned>(n));  // records in use
  w.U16(static_cast<unsigned>(n));
  // The fields up to here and the two offsets fill 20 bytes; a smaller offset would make the
  // padding length below wrap around.
  const uint32_t names = std::max<uint32_t>(nameOffset, 20);
  w.U32(names);
  w.U32(static_cast<uint32_t>(names + kNameRecord * n));
  w.Zeros(names - w.Pos());
  // Indices are sorted, not entries, because the data records keep the given order and each name
  // carries its record's number: names B, A are listed as A with 1, then B with 0. The stable sort
  // keeps equal names in the given order, on which the first-entry rule depends.
  std::vector<size_t> order(n);
  std::iota(order.begin(), order.end(), size_t{0});
  std::stable_sort(order.begin(), order.end(),
                   [&](size_t a, size_t b) { return Upper(entries[a].name) < Upper(entries[b].name); });
  for (size_t i : order) w.U16(static_cast<unsigned>(i)), w.U8(1), w.Text(entries[i].name, 9);
  for (const BankEntry& e : entries) {
    auto rec = EncodeBnkRecord(e.instrument);
    w.out.insert(w.out.end(), rec.begin(), rec.end());
  }
  return std::move(w.out);
}

BnkInstrument DecodeBnkRecord(std::span<const uint8_t, 30> b) {
  BnkInstrument in;
  in.mode = b[0];
  in.voice = b[1];
  in.mod = DecodeOperator(b.data() + 2);
  in.car = DecodeOperator(b.data() + 15);
  in.waveMod = b[28];
  in.waveCar = b[29];
  return in;
}

Result<std::vector<BankEntry>> ReadBnkEntries(std::span<const uint8_t> data, std::vector<uint16_t>* records) {
  using R = Result<std::vector<BankEntry>>;
  ByteReader r(data);
  // The name list may start right after the offsets (byte 20) in some banks.
  if (data.size() < 20)
    return R::Failure("not an instrument bank: only " + std::to_string(data.size()) + " bytes");
  r.Skip(2);
  std::string sig = Upper(r.Text(6));
  if (sig != "ADLIB-") return R::Failure("not an instrument bank (no ADLIB- signature)");
  r.U16();  // records in use; the flags say the same per record
  uint16_t count = r.U16();
  uint32_t offName = r.U32(), offData = r.U32();
  // The list size is compared with the bytes left after offName instead of being added to it, so
  // nothing overflows; the first test keeps that subtraction from wrapping.
  if (offName > data.size() || static_cast<size_t>(count) * kNameRecord > data.size() - offName)
    return R::Failure("the bank's name list (" + std::to_string(count) + " records at byte " +
                      std::to_string(offName) + ") runs past the end of the file");
  if (offData > data.size())
    return R::Failure("the bank's data offset " + std::to_string(offData) + " lies past the end");
  // Only whole records count: 95 bytes after the offset hold 3.
  size_t dataRecords = (data.size() - offData) / kDataRecord;
  std::vector<BankEntry> entries;
  for (uint16_t i = 0; i < count; ++i) {
    r.Seek(offName + static_cast<size_t>(i) * kNameRecord);
    uint16_t index = r.U16();
    uint8_t used = r.U8();
    std::string name = r.Text(9);
    if (name.empty()) continue;
    // The used flag matters only for a record number out of range: unused ones are skipped, while
    // a used one fails the whole bank. An unused record with a valid number is returned like any
    // other.
    if (index >= dataRecords) {
      if (used == 0) continue;
      return R::Failure("bank record " + name + " points at data record " + std::to_string(index) +
                        ", past the end of the file");
    }
    auto rec = data.subspan(offData + static_cast<size_t>(index) * kDataRecord).first<kDataRecord>();
    entries.push_back({std::move(name), DecodeBnkRecord(rec)});
    // Pushed only together with an entry, so the two lists stay parallel if records starts out
    // empty.
    if (records) records->push_back(index);
  }
  return entries;
}

Result<Bank> ReadBnk(std::span<const uint8_t> data) {
  auto entries = ReadBnkEntries(data);
  if (!entries) return Result<Bank>::Failure(entries.Error());
  Bank bank;
  // emplace leaves an existing key alone, which is what lets the first of several equal names win.
  for (BankEntry& e : entries.Value()) bank.instruments.emplace(Upper(e.name), e.instrument);
  return bank;
}

// With am 1, vib 0, eg 1, ksr 0 and mult 2 this gives 0xA2.
uint8_t Reg20(const BnkOperator& op) {
  return static_cast<uint8_t>(op.am << 7 | op.vib << 6 | op.eg << 5 | op.ksr << 4 | op.mult);
}
uint8_t Reg40(const BnkOperator& op) { return static_cast<uint8_t>(op.ksl << 6 | op.tl); }
uint8_t Reg60(const BnkOperator& op) { return static_cast<uint8_t>(op.ar << 4 | op.dr); }
uint8_t Reg80(const BnkOperator& op) { return static_cast<uint8_t>(op.sl << 4 | op.rr); }
// With fb 3, fm 1 gives 6 and fm 0 gives 7.
uint8_t RegC0(const BnkOperator& mod) { return static_cast<uint8_t>((mod.fb << 1 | (mod.fm ^ 1)) & 0x0F); }

namespace {
// connection adds fb and fm to the check; they are left out where no register takes them, as for
// the carrier.
bool OperatorBeyondWidths(const BnkOperator& op, bool connection) {
  return op.ksl > 3 || op.mult > 15 || op.ar > 15 || op.sl > 15 || op.eg > 1 || op.dr > 15 || op.rr > 15 ||
         op.tl > 63 || op.am > 1 || op.vib > 1 || op.ksr > 1 || (connection && (op.fb > 7 || op.fm > 1));
}
}  // namespace

bool HasFieldsBeyondWidths(const BnkInstrument& in, bool oneSlot) {
  if (oneSlot) return OperatorBeyondWidths(in.mod, false) || in.waveMod > 3;
  return OperatorBeyondWidths(in.mod, true) || OperatorBeyondWidths(in.car, false) || in.waveMod > 3 ||
         in.waveCar > 3;
}

// Each register comes as a modulator and carrier pair, then the two waveforms and the connection
// byte; the last five bytes stay 0. Unlike the other fields, waveforms are masked to their width.
CmfInstrument CmfRecordTwoOp(const BnkInstrument& in) {
  return {Reg20(in.mod),
          Reg20(in.car),
          Reg40(in.mod),
          Reg40(in.car),
          Reg60(in.mod),
          Reg60(in.car),
          Reg80(in.mod),
          Reg80(in.car),
          static_cast<uint8_t>(in.waveMod & 3),
          static_cast<uint8_t>(in.waveCar & 3),
          RegC0(in.mod),
          0,
          0,
          0,
          0,
          0};
}

// Nothing of in.car or waveCar is used, nor the modulator's fb and fm.
CmfInstrument CmfRecordOneOp(const BnkInstrument& in) {
  uint8_t w = in.waveMod & 3;
  return {Reg20(in.mod),
          Reg20(in.mod),
          Reg40(in.mod),
          Reg40(in.mod),
          Reg60(in.mod),
          Reg60(in.mod),
          Reg80(in.mod),
          Reg80(in.mod),
          w,
          w,
          0,
          0,
          0,
          0,
          0,
          0};
}

}  // namespace tambrilo::rol2cmf
