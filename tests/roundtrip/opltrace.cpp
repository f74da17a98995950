// opltrace: what AdPlug plays for a music file, note by note, and whether two
// files (typically a ROL and the CMF made from it) play the same notes.
//
//   opltrace [-b BANK] [-p PLAYER] [--ref] FILE
//       lists the notes and drum hits, then "notes N drums M seconds S";
//       --ref prints AdPlug's reference log format instead
//   opltrace --compare [-b BANK] [--time-tol MS] [--pitch-tol CENTS]
//            [--level-tol STEPS] [--no-level] [--bend-tol CENTS] [--no-bends]
//            [--show N] A B
//       BANK serves A (the ROL); the default time tolerance is one CMF tick
//       of B when B is a CMF, else 5 ms
// Exit status: 0 played / matched, 1 mismatch or nothing played, 2 usage or
// load error.
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "opl_notes.h"
#include "opl_record.h"

namespace {

const char kUsage[] =
    "usage: opltrace [-b BANK] [-p PLAYER] [--ref] FILE\n"
    "       opltrace --compare [-b BANK] [--time-tol MS] [--pitch-tol CENTS]\n"
    "                [--level-tol STEPS] [--no-level] [--bend-tol CENTS] [--no-bends]\n"
    "                [--show N] A B\n";

bool number(const char *s, double &out) {
  char *end = nullptr;
  out = std::strtod(s, &end);
  return end != s && *end == '\0' && out >= 0;
}

}  // namespace

int main(int argc, char **argv) {
  oplrecord::Options opt;
  oplnotes::Tolerance tol;
  bool compare = false, ref = false, time_given = false;
  double show = 10;
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::string a = argv[i];
    bool next = i + 1 < argc;
    double v = 0;
    if (a == "-h" || a == "--help") {
      std::fputs(kUsage, stdout);
      return 0;
    } else if (a == "--compare") {
      compare = true;
    } else if (a == "--ref") {
      ref = true;
    } else if (a == "--no-level") {
      tol.compare_level = false;
    } else if (a == "--no-bends") {
      tol.compare_bends = false;
    } else if (a == "--bend-tol" && next && number(argv[i + 1], v)) {
      tol.bend_cents = v;
      ++i;
    } else if ((a == "-b" || a == "--bank") && next) {
      opt.bank = argv[++i];
    } else if ((a == "-p" || a == "--player") && next) {
      opt.player = argv[++i];
    } else if (a == "--time-tol" && next && number(argv[i + 1], v)) {
      tol.time_ms = v;
      time_given = true;
      ++i;
    } else if (a == "--pitch-tol" && next && number(argv[i + 1], v)) {
      tol.pitch_cents = v;
      ++i;
    } else if (a == "--level-tol" && next && number(argv[i + 1], v)) {
      tol.level_steps = int(v);
      ++i;
    } else if (a == "--show" && next && number(argv[i + 1], v)) {
      show = v;
      ++i;
    } else if (!a.empty() && a[0] == '-') {
      std::fprintf(stderr, "opltrace: unknown or incomplete option '%s'\n%s", a.c_str(), kUsage);
      return 2;
    } else {
      files.push_back(a);
    }
  }
  if (files.size() != (compare ? 2u : 1u)) {
    std::fputs(kUsage, stderr);
    return 2;
  }

  if (!compare) {
    opt.ref_format = ref;
    oplrecord::Recording r = oplrecord::load(files[0], opt);
    if (!r.ok) {
      std::fprintf(stderr, "opltrace: %s\n", r.error.c_str());
      return 2;
    }
    if (ref) {
      std::fputs(r.ref_text.c_str(), stdout);
      return 0;
    }
    oplnotes::Notes n = oplnotes::reconstruct(r.log);
    int notes = 0, drums = 0;
    for (const oplnotes::Event &e : n.events) {
      std::printf("%s\n", e.describe().c_str());
      (e.kind == oplnotes::Kind::Note ? notes : drums)++;
    }
    std::printf("notes %d drums %d seconds %.3f player %s\n", notes, drums, n.end_ms / 1000.0, r.type.c_str());
    return notes + drums > 0 ? 0 : 1;
  }

  oplrecord::Recording ra = oplrecord::load(files[0], opt);
  oplrecord::Options opt_b;
  oplrecord::Recording rb = oplrecord::load(files[1], opt_b);
  for (const auto *r : {&ra, &rb}) {
    if (!r->ok) {
      std::fprintf(stderr, "opltrace: %s\n", r->error.c_str());
      return 2;
    }
  }
  if (!time_given) {
    double tick = oplrecord::cmf_tick_ms(files[1]);
    if (tick > 0) tol.time_ms = tick;
  }
  oplnotes::Notes na = oplnotes::reconstruct(ra.log), nb = oplnotes::reconstruct(rb.log);
  oplnotes::Comparison c = oplnotes::compare(na, nb, tol);
  std::printf("A: %s (%s)\nB: %s (%s)\ntolerance: time %.3f ms, pitch %.1f cents, level %s, bends %s\n",
              files[0].c_str(), ra.type.c_str(), files[1].c_str(), rb.type.c_str(), tol.time_ms, tol.pitch_cents,
              tol.compare_level ? std::to_string(tol.level_steps).c_str() : "not compared",
              tol.compare_bends ? (std::to_string(int(tol.bend_cents)) + " cents").c_str() : "not compared");
  std::fputs(c.report(std::size_t(show)).c_str(), stdout);
  return c.ok() ? 0 : 1;
}
