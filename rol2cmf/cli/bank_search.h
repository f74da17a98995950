// Which bank a song is played with: the one named (or the default), and, where that one
// is missing or lacks instruments the song plays, a bank found beside it: real song
// folders hold STANDARD.BNK or a bank named like the song rather than the name a
// command line gives. The whole order of the search is here.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "rol2cmf/formats/bnk.h"
#include "rol2cmf/formats/result.h"
#include "rol2cmf/formats/rol.h"

namespace tambrilo::rol2cmf {

// The timbre names the song's notes can play (on the voices its mode plays, from
// events before each voice's end), each once, ignoring case, as first written.
std::vector<std::string> SongTimbres(const RolSong& song);

// Those of names that the bank lacks.
std::vector<std::string> Lacking(const Bank& bank, const std::vector<std::string>& names);

// The sounding notes that play an instrument the bank lacks, and so play silent: their
// count, and those instruments, each once ignoring case, as first written.
struct SilentNotes {
  size_t notes = 0;
  std::vector<std::string> instruments;
};
SilentNotes SilentNotesOf(const RolSong& song, const Bank& bank);

// Where the bank asked for is: a bank named (typed, so matched ignoring case) as given,
// else, for a bare name, beside the song; with none named the default, beside the song,
// then in the current folder. nullopt when it is in none of those places.
std::optional<std::filesystem::path> AskedBankPath(const std::filesystem::path& song,
                                                   const std::optional<std::string>& named,
                                                   const std::string& defaultName);

// The banks to try for a song, in order: the song's folder, then the current folder
// (once when they are the same); in each, the bank named like the song (SONG.BNK), then
// STANDARD.BNK, then every other .BNK by bytes, letter case ignored throughout. Only
// regular files; each path as the song's folder was given.
std::vector<std::filesystem::path> FallbackCandidates(const std::filesystem::path& song);

struct FallbackBank {
  std::filesystem::path path;  // the bank chosen; empty when none fits
  std::optional<Bank> bank;    // as read
  size_t tried = 0;            // candidates looked at
  std::string lacking;         // when none fits: the first banks tried and what each lacks, for one line
};

// The first candidate that holds every timbre of the song. Each is read through read
// and let go before the next, so that a folder of many large banks costs one bank's
// memory.
FallbackBank FindFittingBank(const std::filesystem::path& song, const RolSong& rol,
                             const std::function<Result<Bank>(const std::filesystem::path&)>& read);

// At most shown of the items, joined by separator, then before how many are left:
// "A, B and 3 more" (", ", " and ").
std::string ListSome(const std::vector<std::string>& items, size_t shown, const std::string& separator,
                     const std::string& beforeRest);

}  // namespace tambrilo::rol2cmf
