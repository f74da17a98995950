// rol2cmf: converts ROL songs to CMF files (see cli.h for the command line).
#include <iostream>

#include "cli.h"

int main(int argc, char** argv) {
  return tambrilo::rol2cmf::RunCli(tambrilo::rol2cmf::ProgramArguments(argc, argv), std::cout, std::cerr);
}
