// rol2cmf: converts ROL songs to CMF files (see cli.h for the command line).
#include <iostream>

#include "cli.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  return rol2cmf::run_cli(args, std::cout, std::cerr);
}
