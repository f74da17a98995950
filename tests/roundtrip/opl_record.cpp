/*
 * Runs a song through an AdPlug player whose chip makes no sound but logs each register write with
 * the update and song time it came from. Load takes either kind of input: it parses a .ref text
 * into the same log, or settles which player to use and hands over to Record. Record has the chip
 * and file provider ready before the factory call, since loading may already use both, then
 * alternates At and update until the song ends or the time limit is reached. Failures return with
 * ok still false and the reason in error.
 */
#include "tests/roundtrip/opl_record.h"

#include <adplug/adplug.h>
#include <adplug/fprovide.h>
#include <adplug/opl.h>
#include <adplug/player.h>
#include <adplug/players.h>
#include <strings.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

namespace oplrecord {
namespace {

bool IEndsWith(const std::string& s, const std::string& suffix) {
  return s.size() >= suffix.size() && strcasecmp(s.c_str() + s.size() - suffix.size(), suffix.c_str()) == 0;
}

// The file system, except that every bank the player asks for is the one given.
class BankProvider : public CProvider_Filesystem {
 public:
  explicit BankProvider(std::string bank) : bank_(std::move(bank)) {}
  binistream *open(std::string filename) const override {
    // With no separator find_last_of gives npos, and npos + 1 wraps to 0, so the whole name is
    // kept.
    std::string base = filename.substr(filename.find_last_of("/\\") + 1);
    if (!bank_.empty() && IEndsWith(base, ".bnk")) {
      asked_ += (asked_.empty() ? "" : ", ") + filename;
      return CProvider_Filesystem::open(bank_);
    }
    return CProvider_Filesystem::open(filename);
  }
  std::string Asked() const { return asked_; }

 private:
  std::string bank_;
  mutable std::string asked_;
};

class RecordingChip : public Copl {
 public:
  RecordingChip(Recording &rec, bool ref) : rec_(rec), ref_(ref) {
    currType = ref ? TYPE_OPL3 : TYPE_OPL2;
  }
  // Must be called before each update: writes carry these two values until the next call.
  void At(long tick, double ms) {
    tick_ = tick;
    ms_ = ms;
  }
  void write(int reg, int val) override {
    rec_.log.writes.push_back({tick_, ms_, currChip, reg, val});
    if (ref_) Append(std::snprintf(line_, sizeof line_, "%x <- %x\n", reg, val));
  }
  void setchip(int n) override {
    // The base class goes first because it keeps currChip, which write stores with each entry.
    Copl::setchip(n);
    if (ref_) Append(std::snprintf(line_, sizeof line_, "setchip(%d)\n", n));
  }
  void init() override {
    // Register -1 marks a reset in the log, as no real register has that number.
    rec_.log.writes.push_back({tick_, ms_, currChip, -1, 0});
    if (ref_) Append(std::snprintf(line_, sizeof line_, "init\n"));
  }
  void RefreshLine(float hz) {
    if (ref_) Append(std::snprintf(line_, sizeof line_, "r%.2f\n", double(hz)));
  }

 private:
  // Adds what snprintf just put into line_ (n characters) to the reference text.
  void Append(int n) {
    // snprintf returns the length it wanted, which can exceed the buffer; at most 63 characters of
    // line_ are text.
    if (n > 0) rec_.refText.append(line_, std::size_t(n) < sizeof line_ ? std::size_t(n) : sizeof line_ - 1);
  }
  char line_[64];
  Recording &rec_;
  bool ref_;
  long tick_ = 0;
  double ms_ = 0;
};

CPlayers SelectPlayers(const std::string& name) {
  if (name.empty()) return CAdPlug::players;
  CPlayers sel;
  std::string ext = name[0] == '.' ? name : "." + name;
  for (const CPlayerDesc *d : CAdPlug::players) {
    bool hit = strcasecmp(d->filetype.c_str(), name.c_str()) == 0;
    // A null extension ends the list. Several players can share an extension, and all of them are
    // kept.
    for (unsigned i = 0; !hit && d->get_extension(i); ++i) hit = strcasecmp(d->get_extension(i), ext.c_str()) == 0;
    if (hit) sel.push_back(d);
  }
  return sel;
}

}  // namespace

Recording Record(const std::string& music, const Options& options) {
  Recording rec;
  CPlayers players = SelectPlayers(options.player);
  if (players.empty()) {
    rec.error = "AdPlug has no player called '" + options.player + "'";
    return rec;
  }
  if (!options.bank.empty()) {
    if (FILE *f = std::fopen(options.bank.c_str(), "rb")) {
      std::fclose(f);
    } else {
      rec.error = "cannot open bank " + options.bank;
      return rec;
    }
  }
  RecordingChip chip(rec, options.refFormat);
  BankProvider files(options.bank);
  std::unique_ptr<CPlayer> p(CAdPlug::factory(music, &chip, players, files));
  if (!p) {
    rec.error = "AdPlug" + (options.player.empty() ? std::string() : " (" + options.player + ")") +
                " could not load " + music;
    return rec;
  }
  rec.type = p->gettype();
  rec.title = p->gettitle(), rec.author = p->getauthor(), rec.description = p->getdesc();
  // Loading and the first update share tick 0, as in AdPlug's reference logs.
  double ms = 0;
  for (long tick = 0; ms < options.maxSeconds * 1000.0; ++tick) {
    chip.At(tick, ms);
    bool more = p->update();
    float hz = p->getrefresh();
    rec.lastRefresh = hz;
    // Written as a negation so that NaN is caught along with zero and negative rates, before the
    // division below.
    if (!(hz > 0.0f) || std::isinf(hz)) {
      rec.error = "the player asked for a refresh rate of " + std::to_string(hz) + " Hz";
      return rec;
    }
    if (!more) {
      rec.log.finalTick = tick;
      rec.ended = true;
      break;
    }
    chip.RefreshLine(hz);
    // The rate is read after update, so a tempo change counts at once: 50 Hz adds 20 ms. Reaching
    // maxSeconds leaves ended false but ok true.
    ms += 1000.0 / hz;
  }
  rec.log.endMs = ms;
  rec.ok = true;
  return rec;
}

Recording Load(const std::string& path, Options options) {
  if (IEndsWith(path, ".ref")) {
    Recording rec;
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f) {
      rec.error = "cannot open " + path;
      return rec;
    }
    std::string text;
    char buf[65536];
    for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;) text.append(buf, n);
    std::fclose(f);
    std::string why;
    if (!oplnotes::ParseRef(text, rec.log, why)) {
      rec.error = path + ": " + why;
      return rec;
    }
    rec.type = "AdPlug reference log";
    rec.ended = rec.ok = true;
    return rec;
  }
  if (options.player.empty()) {
    if (IEndsWith(path, ".rol")) options.player = "rol";
    // Pinned by type, since "cmf" would admit every player with that extension.
    if (IEndsWith(path, ".cmf")) options.player = "Creative Music File";
  }
  return Record(path, options);
}

double CmfTickMs(const std::string& path) {
  unsigned char h[14];
  FILE *f = std::fopen(path.c_str(), "rb");
  if (!f) return 0;
  std::size_t n = std::fread(h, 1, sizeof h, f);
  std::fclose(f);
  if (n != sizeof h || h[0] != 'C' || h[1] != 'T' || h[2] != 'M' || h[3] != 'F') return 0;
  // Low byte first: 0x60, 0x00 gives 96 ticks per second, about 10.417 ms each.
  unsigned rate = h[12] | (h[13] << 8);
  return rate ? 1000.0 / rate : 0;
}

}  // namespace oplrecord
