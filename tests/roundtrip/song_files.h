// The songs the model round trip and the model proof play, with their banks: the demo
// songs, the harness's own, HIP_D and every pair of the real-world corpus. The list is
// fixed, so the tests' names stay the same; CorpusManifest reads the corpus's own list,
// against which a test proves the fixed one whole.
#pragma once

#include <sys/stat.h>

#include <cctype>
#include <cstdint>
#include <fstream>
#include <iterator>
#include <ostream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "rol2cmf/players/families/family.h"
#include "rol2cmf/conversion/levels.h"

namespace songfiles {

struct SongFile {
  std::string name, rol, bank;
};
inline void PrintTo(const SongFile& s, std::ostream* os) { *os << s.name; }

inline bool Exists(const std::string& p) {
  struct stat st;
  return ::stat(p.c_str(), &st) == 0;
}

inline std::vector<uint8_t> BytesOf(const std::string& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// demo: the demo songs and 1238.BNK; testSongs: EDGES and LONG; shared: ../shared.
inline std::vector<SongFile> ModelSongs(const std::string& demo, const std::string& testSongs,
                                        const std::string& shared) {
  std::vector<SongFile> v;
  for (const char* s : {"FRERE", "ODETOJOY", "SAINTS"}) v.push_back({s, demo + "/" + s + ".ROL", demo + "/1238.BNK"});
  for (const char* s : {"EDGES", "LONG"}) v.push_back({s, testSongs + "/" + s + ".ROL", demo + "/1238.BNK"});
  v.push_back({"HIP_D", shared + "/testdata/adplug/HIP_D.ROL", shared + "/testdata/adplug/standard.bnk"});
  const char* corpus[][2] = {{"4JSTAMNT.ROL", "STANDARD.BNK"},         {"ims829c-4JSTAMNT.ROL", "STANDARD.BNK"},
                             {"CUTE-LV2.ROL", "STANDARD.BNK"},         {"FF5-LOGO.ROL", "STANDARD.BNK"},
                             {"NAUCIKA2.ROL", "STANDARD.BNK"},         {"SIDE-END.ROL", "STANDARD.BNK"},
                             {"VV.ROL", "STANDARD.BNK"},               {"ims829c-4JSTAMNT.ROL", "ims829c-STANDARD.BNK"},
                             {"CUTE-LV2.ROL", "ims829c-STANDARD.BNK"}, {"FF5-LOGO.ROL", "ims829c-STANDARD.BNK"},
                             {"NAUCIKA2.ROL", "ims829c-STANDARD.BNK"}, {"SIDE-END.ROL", "ims829c-STANDARD.BNK"},
                             {"america2.rol", "adplug-standard.bnk"}};
  for (const auto& c : corpus)
    v.push_back({std::string(c[0]) + "+" + c[1], shared + "/testdata/corpus/" + c[0], shared + "/testdata/corpus/" + c[1]});
  return v;
}

// The corpus's manifest: (song, bank) a line, both in the corpus folder.
inline std::vector<std::pair<std::string, std::string>> CorpusManifest(const std::string& shared) {
  std::vector<std::pair<std::string, std::string>> out;
  std::ifstream in(shared + "/testdata/corpus/manifest.tsv");
  for (std::string line; std::getline(in, line);) {
    if (line.empty() || line[0] == '#') continue;
    const auto tab = line.find('\t');
    if (tab != std::string::npos) out.push_back({line.substr(0, tab), line.substr(tab + 1)});
  }
  return out;
}

// The conversion's targets, in the table's order, as test parameters.
inline std::vector<const tambrilo::rol2cmf::DriverTarget*> Targets() {
  std::vector<const tambrilo::rol2cmf::DriverTarget*> out;
  for (const tambrilo::rol2cmf::DriverTarget& t : tambrilo::rol2cmf::DriverTargets()) out.push_back(&t);
  return out;
}

// A test's name from its (song, target) parameter: the song's name and the --driver
// value (_1_3), every character but letters and digits made an underscore.
template <class Info>
std::string SongAndFamilyName(const Info& info) {
  std::string n = std::get<0>(info.param).name + "_" + std::get<1>(info.param)->Option();
  for (char& c : n)
    if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
  return n;
}

}  // namespace songfiles
