// rol2cmf: converts ROL songs to CMF files (see cli.h for the command line).
#include <iostream>

#include "cli.h"

int main(int argc, char** argv) {
  return rol2cmf::RunCli(rol2cmf::ProgramArguments(argc, argv), std::cout, std::cerr);
}
