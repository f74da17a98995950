// The command line: the DOS form "ROL2CMF SONG.XXX /B1238.BNK" and the Unix form
// "rol2cmf [-b BANK] [-o OUT] FILE...".
#pragma once

#include <ostream>
#include <string>
#include <vector>

namespace tambrilo::rol2cmf {

// Runs the program; returns its exit status (0 done, 1 a file failed, 2 bad usage).
int RunCli(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);

}  // namespace tambrilo::rol2cmf
