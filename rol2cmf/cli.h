// The command line: the DOS form "ROL2CMF SONG.XXX /B1238.BNK" and the Unix form
// "rol2cmf [-b BANK] [-o OUT] FILE...".
#pragma once

#include <cstdint>
#include <filesystem>
#include <ostream>
#include <span>
#include <string>
#include <vector>

#include "rol2cmf/result.h"

namespace tambrilo::rol2cmf {

// Runs the program; returns its exit status (0 done, 1 a file failed, 2 bad usage).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

// A path from the program's text (UTF-8) and back. The plain std::string forms take the
// bytes in the C library's code page, which on Windows is no UTF-8.
std::filesystem::path PathFromText(const std::string& utf8);
std::string TextFromPath(const std::filesystem::path& p);

// The program's arguments after its name, as UTF-8 (on Windows from the wide command
// line, which holds every letter typed).
std::vector<std::string> ProgramArguments(int argc, char** argv);

// The file a typed path means, by the one rule every program uses (platform::ResolvePath):
// each part matched ignoring case; the path as typed when nothing matches.
std::filesystem::path ResolvedPath(const std::filesystem::path& p);

// SONG.XXX -> SONG.CMF beside it, each letter of the new extension in the case of the
// input's; an existing file of that name in another case is the one replaced.
std::filesystem::path OutputFor(const std::filesystem::path& input);

// Reads a whole file of at most limit bytes.
Result<std::vector<uint8_t>> ReadFile(const std::filesystem::path& p, size_t limit);

}  // namespace tambrilo::rol2cmf
