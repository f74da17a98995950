// Where each song's CMF goes: beside the song by its derived name, into a folder, to the
// file -o names (followed through its links, as cp follows its destination) or to
// standard output; and the checks that keep the run from writing over what it reads or
// what it wrote a moment ago.
#pragma once

#include <compare>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "rol2cmf/result.h"

namespace tambrilo::rol2cmf {

// A file as the system knows it: device and inode (on Windows the volume's serial
// number and the file index), so that two names of one file compare equal.
struct FileId {
  uint64_t device = 0, file = 0;
  auto operator<=>(const FileId&) const = default;
};

// The identity of a regular file; none for anything else or when there is no such
// file. With followLinks false a symbolic link is itself (and so is no regular file).
std::optional<FileId> RegularFileId(const std::filesystem::path& p, bool followLinks);
// The same for standard input (fd 0) or output (fd 1).
std::optional<FileId> StandardStreamId(int fd);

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
// Returns an empty string or the error.
std::string MakeOutputFolder(const OutputOption& option);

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

// The CMF's bytes to a destination file. Followed (-o): a device or FIFO at the end of
// the links is written in place, a regular file is replaced atomically in its own
// folder and keeps its permissions, and nothing is written through a link that leads
// nowhere. Not followed (a derived name): the name itself is replaced atomically,
// keeping the permissions only of a regular file there, never of a link's target.
// Returns an empty string or the error.
std::string WriteCmf(const Destination& to, std::span<const uint8_t> bytes);
// To standard output, as binary.
std::string WriteToStandardOutput(std::ostream& out, std::span<const uint8_t> bytes);
// Standard output's bytes as they are written (Windows would turn LF into CR LF).
void SetStandardOutputBinary();
// Whether standard output is a terminal (on Windows a console), which a CMF's bytes
// would only garble.
bool StandardOutputIsTerminal();

// Standard input's bytes as they are (Windows would turn CR LF into LF).
void SetStandardInputBinary();
// Up to size bytes of standard input into buf: their count, 0 at its end, -1 with errno
// set on an error (EINTR already retried).
long ReadSomeStandardInput(uint8_t* buf, size_t size);
// The song of the Unix form's FILE "-": all of standard input, at most limit bytes.
Result<std::vector<uint8_t>> ReadStandardInput(size_t limit);

}  // namespace tambrilo::rol2cmf
