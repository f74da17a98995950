// Where each song's CMF goes: beside the song by its derived name, into a folder, to the
// file -o names (followed through its links, as cp follows its destination) or to
// standard output; and the checks that keep the run from writing over what it reads or
// what it wrote a moment ago.
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "rol2cmf/cli/file_io.h"
#include "rol2cmf/formats/result.h"

namespace tambrilo::rol2cmf {

// What -o names, decided once for the run.
struct OutputOption {
  enum class Kind { BesideSong, File, Folder, StandardOutput };
  Kind kind = Kind::BesideSong;
  std::filesystem::path path;
};
// "-": standard output; an existing folder (or a link to one), or a name that ends in a
// separator ('/', on Windows '\\' too): the output folder; anything else: the output
// file.
OutputOption ExamineOutputOption(const std::optional<std::string>& output);
bool EndsInSeparator(const std::string& name);
// Makes the output folder when it is missing (one level: its parent must be there).
Result<Done> MakeOutputFolder(const OutputOption& option);

// Where one song's CMF goes.
struct Destination {
  bool standardOutput = false;
  std::filesystem::path path;
  bool followLinks = false;  // named with -o: written where its links lead
};
// The regular file the destination is now, if it is one: the file that writing there
// would replace.
std::optional<FileId> DestinationId(const Destination& to);
// song is the song's path ("-" for standard input, which has no name of its own and so
// goes to standard output unless -o names a file).
Result<Destination> DestinationFor(const OutputOption& option, const std::filesystem::path& song,
                                   bool fromInput);

// SONG.XXX -> SONG.CMF beside it, each letter of the new extension in the case of the
// input's; an existing file of that name in another case is the one replaced.
std::filesystem::path OutputFor(const std::filesystem::path& input);

// The CMF's bytes to a destination file (WriteWholeFile: followed through links when
// named with -o, the name itself replaced when derived).
Result<Done> WriteCmf(const Destination& to, std::span<const uint8_t> bytes);
// To standard output, as binary.
Result<Done> WriteToStandardOutput(std::ostream& out, std::span<const uint8_t> bytes);

}  // namespace tambrilo::rol2cmf
