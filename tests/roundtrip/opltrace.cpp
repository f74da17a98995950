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

#include "tests/roundtrip/opl_notes.h"
#include "tests/roundtrip/opl_record.h"

namespace {

const char kUsage[] =
    "usage: opltrace [-b BANK] [-p PLAYER] [--ref] FILE\n"
    "       opltrace --compare [-b BANK] [--time-tol MS] [--pitch-tol CENTS]\n"
    "                [--level-tol STEPS] [--no-level] [--bend-tol CENTS] [--no-bends]\n"
    "                [--show N] A B\n";

bool Number(const char* s, double& out) {
  char *end = nullptr;
  out = std::strtod(s, &end);
  return end != s && *end == '\0' && out >= 0;
}

}  // namespace

int main(int argc, char **argv) {
  oplrecord::Options opt;
  oplnotes::Tolerance tol;
  bool compare = false, ref = false, timeGiven = false;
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
      tol.compareLevel = false;
    } else if (a == "--no-bends") {
      tol.compareBends = false;
    } else if (a == "--bend-tol" && next && Number(argv[i + 1], v)) {
      tol.bendCents = v;
      ++i;
    } else if ((a == "-b" || a == "--bank") && next) {
      opt.bank = argv[++i];
    } else if ((a == "-p" || a == "--player") && next) {
      opt.player = argv[++i];
    } else if (a == "--time-tol" && next && Number(argv[i + 1], v)) {
      tol.timeMs = v;
      timeGiven = true;
      ++i;
    } else if (a == "--pitch-tol" && next && Number(argv[i + 1], v)) {
      tol.pitchCents = v;
      ++i;
    } else if (a == "--level-tol" && next && Number(argv[i + 1], v)) {
      tol.levelSteps = int(v);
      ++i;
    } else if (a == "--show" && next && Number(argv[i + 1], v)) {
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
    opt.refFormat = ref;
    oplrecord::Recording r = oplrecord::Load(files[0], opt);
    if (!r.ok) {
      std::fprintf(stderr, "opltrace: %s\n", r.error.c_str());
      return 2;
    }
    if (ref) {
      std::fputs(r.refText.c_str(), stdout);
      return 0;
    }
    oplnotes::Notes n = oplnotes::Reconstruct(r.log);
    int notes = 0, drums = 0;
    for (const oplnotes::Event &e : n.events) {
      std::printf("%s\n", e.Describe().c_str());
      (e.kind == oplnotes::Kind::Note ? notes : drums)++;
    }
    std::printf("notes %d drums %d seconds %.3f player %s\n", notes, drums, n.endMs / 1000.0, r.type.c_str());
    return notes + drums > 0 ? 0 : 1;
  }

  oplrecord::Recording ra = oplrecord::Load(files[0], opt);
  oplrecord::Options optB;
  oplrecord::Recording rb = oplrecord::Load(files[1], optB);
  for (const auto *r : {&ra, &rb}) {
    if (!r->ok) {
      std::fprintf(stderr, "opltrace: %s\n", r->error.c_str());
      return 2;
    }
  }
  if (!timeGiven) {
    double tick = oplrecord::CmfTickMs(files[1]);
    if (tick > 0) tol.timeMs = tick;
  }
  oplnotes::Notes na = oplnotes::Reconstruct(ra.log), nb = oplnotes::Reconstruct(rb.log);
  oplnotes::Comparison c = oplnotes::Compare(na, nb, tol);
  std::printf("A: %s (%s)\nB: %s (%s)\ntolerance: time %.3f ms, pitch %.1f cents, level %s, bends %s\n",
              files[0].c_str(), ra.type.c_str(), files[1].c_str(), rb.type.c_str(), tol.timeMs,
              tol.pitchCents, tol.compareLevel ? std::to_string(tol.levelSteps).c_str() : "not compared",
              tol.compareBends ? (std::to_string(int(tol.bendCents)) + " cents").c_str() : "not compared");
  std::fputs(c.Report(std::size_t(show)).c_str(), stdout);
  return c.Ok() ? 0 : 1;
}
