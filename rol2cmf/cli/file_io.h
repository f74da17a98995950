// The converter's files on the system: paths from the program's text and back, its
// arguments, whole files read and written, files told apart, and the standard streams.
// One source for each system (file_io_posix.cpp, file_io_win.cpp); what needs no call
// of the system in file_io.cpp.
#pragma once

#include <compare>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "rol2cmf/formats/result.h"

namespace tambrilo::rol2cmf {

// A path from the program's text (UTF-8) and back. The plain std::string forms take the
// bytes in the C library's code page, which on Windows is no UTF-8.
std::filesystem::path PathFromText(const std::string& utf8);
std::string TextFromPath(const std::filesystem::path& p);

// The file a typed path means, by the one rule every program uses (platform::ResolvePath):
// each part matched ignoring case; the path as typed when nothing matches.
std::filesystem::path ResolvedPath(const std::filesystem::path& p);

// The program's arguments after its name, as UTF-8 (on Windows from the wide command
// line, which holds every letter typed).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Reads a whole regular file of at most limit bytes; anything else is refused before a
// byte is read.
Result<std::vector<uint8_t>> ReadFile(const std::filesystem::path& p, size_t limit);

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

// Writes bytes as the file path. Followed (followLinks): a device or FIFO at the end of
// the links is written in place, a regular file is replaced atomically in its own
// folder and keeps its permissions, and nothing is written through a link that leads
// nowhere. Not followed: the name itself is replaced atomically, keeping the
// permissions only of a regular file there, never of a link's target.
Result<Done> WriteWholeFile(const std::filesystem::path& path, bool followLinks,
                            std::span<const uint8_t> bytes);

// Standard output's bytes as they are written (Windows would turn LF into CR LF).
void SetStandardOutputBinary();
// Whether standard output is a terminal (on Windows a console), which a CMF's bytes
// would only garble.
bool StandardOutputIsTerminal();

// Standard input's bytes as they are (Windows would turn CR LF into LF).
void SetStandardInputBinary();
// Up to size bytes of standard input into buf: their count, 0 at its end, or why it
// could not be read (EINTR already retried).
Result<size_t> ReadSomeStandardInput(uint8_t* buf, size_t size);
// All of standard input, at most limit bytes.
Result<std::vector<uint8_t>> ReadStandardInput(size_t limit);

}  // namespace tambrilo::rol2cmf
