/*
 * Turns the bytes of a bank into a text report. ListBank reads the entries, then in one pass
 * writes a line for each and gathers the records with repeated names, unprintable names or values
 * too large for their fields. The totals go in front and the three sections after the list, once
 * the pass is over. A bank that cannot be read gives the reader's error and no partial report; odd
 * records are reported but do not make it fail.
 */
#include "rol2cmf/cli/list_bank.h"

#include <cstdio>
#include <map>
#include <vector>

#include "rol2cmf/formats/bnk.h"

namespace tambrilo::rol2cmf {

namespace {

bool Printable(unsigned char c) { return c >= 0x20 && c <= 0x7E; }

// The backslash is escaped although it is printable, so an escape cannot be confused with the
// name's own text: a name holding the four characters \x41 is shown as \x5Cx41.
std::string Shown(const std::string& name) {
  std::string out;
  for (unsigned char c : name) {
    if (Printable(c) && c != '\\') {
      out += static_cast<char>(c);
    } else {
      // Room for the backslash, the x, two digits and the closing null.
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      out += hex;
    }
  }
  return out;
}

// Returns null for a voice outside 6..10; ListBank then prints the voice's number instead.
const char* DrumName(int voice) {
  switch (voice) {
    case 6:
      return "bass drum";
    case 7:
      return "snare drum";
    case 8:
      return "tom-tom";
    case 9:
      return "cymbal";
    case 10:
      return "hi-hat";
    default:
      return nullptr;
  }
}

// The fields of a record beyond their widths, as "modulator FB 25 (0..7)".
std::vector<std::string> Oversized(const BnkInstrument& in) {
  std::vector<std::string> out;
  auto check = [&](const std::string& what, unsigned value, unsigned max) {
    if (value > max) out.push_back(what + " " + std::to_string(value) + " (0.." + std::to_string(max) + ")");
  };
  // withConnection is false where FB and FM are not used, so odd values there are not reported.
  auto op = [&](const std::string& slot, const BnkOperator& o, bool withConnection) {
    check(slot + " KSL", o.ksl, 3), check(slot + " MULT", o.mult, 15);
    if (withConnection) check(slot + " FB", o.fb, 7);
    check(slot + " AR", o.ar, 15), check(slot + " SL", o.sl, 15), check(slot + " EG", o.eg, 1);
    check(slot + " DR", o.dr, 15), check(slot + " RR", o.rr, 15), check(slot + " TL", o.tl, 63);
    check(slot + " AM", o.am, 1), check(slot + " VIB", o.vib, 1), check(slot + " KSR", o.ksr, 1);
    if (withConnection) check(slot + " FM", o.fm, 1);
  };
  // The snare, tom-tom, cymbal and hi-hat are one slot each: their carrier, feedback
  // and connection are not used.
  const bool oneSlot = in.mode == 1 && in.voice >= 7 && in.voice <= 10;
  check("mode", in.mode, 1);
  op("modulator", in.mod, !oneSlot);
  check("modulator wave", in.waveMod, 3);
  if (!oneSlot) op("carrier", in.car, false), check("carrier wave", in.waveCar, 3);
  return out;
}

}  // namespace

Result<std::string> ListBank(std::span<const uint8_t> data) {
  auto entries = ReadBnkEntries(data);
  if (!entries) return Result<std::string>::Failure(entries.Error());
  std::string out;
  std::map<std::string, std::vector<size_t>> byName;  // upper-cased -> record numbers
  std::vector<std::string> unprintable, oversized;
  size_t melodic = 0, percussive = 0;
  for (size_t i = 0; i < entries->size(); ++i) {
    const BankEntry& e = entries.Value()[i];
    const size_t number = i + 1;
    std::string line = std::to_string(number);
    // Right-aligned to four places: 7 gets three spaces, and 12345 stays as it is.
    line.insert(0, line.size() < 4 ? 4 - line.size() : 0, ' ');
    std::string name = Shown(e.name);
    // Padded to ten columns by the escaped length; a longer name still gets one space, so it does
    // not run into the next word.
    line += "  " + name + std::string(name.size() < 10 ? 10 - name.size() : 1, ' ');
    if (e.instrument.mode == 0) {
      line += "melodic";
      ++melodic;
    } else {
      line += "percussive";
      ++percussive;
      const char* drum = DrumName(e.instrument.voice);
      line += drum ? std::string(" (") + drum + ")" : " (voice " + std::to_string(e.instrument.voice) + ")";
    }
    out += line + "\n";
    // Keyed by the upper-cased name, so "Piano" and "PIANO" count as duplicates. Numbers are added
    // in record order, which makes the first in each list the earliest record.
    byName[Upper(e.name)].push_back(number);
    bool printable = true;
    // Tests the raw bytes, not the escaped form, so a backslash alone does not put a name in this
    // section.
    for (unsigned char c : e.name) printable &= Printable(c);
    if (!printable) unprintable.push_back(std::to_string(number) + " " + name);
    std::vector<std::string> wide = Oversized(e.instrument);
    if (e.name.size() > 8)
      wide.insert(wide.begin(), "name of " + std::to_string(e.name.size()) + " characters (8)");
    if (!wide.empty()) {
      std::string w = std::to_string(number) + " " + name + ":";
      for (size_t k = 0; k < wide.size(); ++k) w += (k ? ", " : " ") + wide[k];
      oversized.push_back(w);
    }
  }
  std::string head = std::to_string(entries->size()) + " instruments: " + std::to_string(melodic) +
                     " melodic, " + std::to_string(percussive) + " percussive\n";
  // The totals are known only after the loop, so their line is put in front of the finished list.
  out.insert(0, head);

  std::vector<std::string> duplicates;
  // The map is sorted, so duplicates come out by upper-cased name and not in the bank's order.
  for (const auto& [key, numbers] : byName) {
    if (numbers.size() < 2) continue;
    std::string d = Shown(key) + ": records";
    for (size_t k = 0; k < numbers.size(); ++k) d += (k ? ", " : " ") + std::to_string(numbers[k]);
    duplicates.push_back(d + " (the first is used)");
  }
  auto section = [&](const char* title, const std::vector<std::string>& lines) {
    out += std::string(title) + ": " + (lines.empty() ? "none" : std::to_string(lines.size())) + "\n";
    for (const std::string& l : lines) out += "  " + l + "\n";
  };
  section("duplicate names", duplicates);
  section("names not printable", unprintable);
  section("fields beyond their widths", oversized);
  return out;
}

}  // namespace tambrilo::rol2cmf
