// Finding a bank for a song when the one asked for is not there: real song folders hold
// STANDARD.BNK or a bank named like the song rather than the name a command line gives.
#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "rol2cmf/bnk.h"
#include "rol2cmf/result.h"
#include "rol2cmf/rol.h"

namespace tambrilo::rol2cmf {

// The timbre names the song's notes can play (on the voices its mode plays, from
// events before each voice's end), each once, ignoring case, as first written.
std::vector<std::string> SongTimbres(const RolSong& song);

// Those of names that the bank lacks.
std::vector<std::string> Lacking(const Bank& bank, const std::vector<std::string>& names);

// The banks to try for a song, in order: the song's folder, then the current folder
// (once when they are the same); in each, the bank named like the song (SONG.BNK), then
// STANDARD.BNK, then every other .BNK by bytes, letter case ignored throughout. Only
// regular files; each path as the song's folder was given.
std::vector<std::filesystem::path> FallbackCandidates(const std::filesystem::path& song);

struct FallbackBank {
  std::filesystem::path path;  // the bank chosen; empty when none fits
  const Bank* bank = nullptr;
  size_t tried = 0;     // candidates looked at
  std::string lacking;  // when none fits: each bank tried and what it lacks, for one line
};

// The first candidate that holds every timbre of the song, read through load (which
// may keep what it reads).
FallbackBank FindFittingBank(const std::filesystem::path& song, const RolSong& rol,
                             const std::function<Result<const Bank*>(const std::filesystem::path&)>& load);

}  // namespace tambrilo::rol2cmf
