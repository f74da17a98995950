// Running the built program as a user does, in a folder of its own: shared by the
// tests of the program's command line.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <vector>

#include "platform/spawn.h"
#include "tests/rol2cmf/fixtures.h"
#include "tests/support/scratch_folder.h"

namespace clirun {

namespace fs = std::filesystem;

struct Outcome {
  int status = -1;
  std::string out, err;
};

inline std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void Put(const fs::path& p, const std::vector<uint8_t>& bytes) {
  std::ofstream out(p, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

using Folder = support::ScratchFolder;

// A song of two melodic voices; voice 2's second timbre, FLUTE9, is not in the bank.
inline fixtures::Song SongWithTwoVoices() {
  fixtures::Song s;
  s.tempo = {{0, 1.0f}, {4, 2.0f}};
  s.voices[0].notes = {{60, 4}, {64, 4}};
  s.voices[0].timbres = {{0, "PIANO1"}};
  s.voices[2].notes = {{0, 2}, {48, 6}};
  s.voices[2].timbres = {{0, "BASS1"}, {1, "FLUTE9"}};
  return s;
}

// Runs the built program in dir, the way a shell would: argv, no shell in between. A
// program that hangs is stopped after 30 s (status 124).
inline Outcome RunRol2cmf(const fs::path& dir, std::vector<std::string> args, const std::string& input = "") {
  fs::path out = fs::temp_directory_path() / ("rol2cmf_out_" + std::to_string(::getpid()));
  fs::path err = fs::temp_directory_path() / ("rol2cmf_err_" + std::to_string(::getpid()));
  tambrilo::platform::SpawnOptions o;
  // A converter that hangs must fail the test, not stall it.
  o.argv = {"/usr/bin/timeout", "30", ROL2CMF_PROGRAM};
  o.argv.insert(o.argv.end(), args.begin(), args.end());
  o.directory = dir.string();
  o.output = out.string();
  o.error = err.string();
  o.input = input;
  Outcome r;
  const tambrilo::platform::SpawnResult s = tambrilo::platform::SpawnAndWait(o);
  if (s.startError == 0) r.status = s.status;
  r.out = Slurp(out), r.err = Slurp(err);
  fs::remove(out), fs::remove(err);
  return r;
}

}  // namespace clirun
