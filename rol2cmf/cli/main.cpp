// rol2cmf: converts ROL songs to CMF files (see cli.h for the command line).
#include <iostream>

#include "rol2cmf/cli/cli.h"
#include "rol2cmf/cli/file_io.h"
#include "version/standard_options.h"

int main(int argc, char** argv) {
  const int status =
      tambrilo::rol2cmf::RunCli(tambrilo::rol2cmf::ProgramArguments(argc, argv), std::cout, std::cerr);
  std::cout.flush();
  return tambrilo::CloseStandardOutput("rol2cmf", status);
}
