// cmf_check FILE...: prints every structural problem of each CMF; exit 1 if any.
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

#include "tests/rol2cmf/cmf_check.h"

// A file that cannot be opened goes to stderr and counts as a failure, but the remaining files are
// still checked. The status never returns to 0; without arguments it stays 0.
int main(int argc, char** argv) {
  int status = 0;
  for (int i = 1; i < argc; ++i) {
    std::ifstream in(argv[i], std::ios::binary);
    if (!in) {
      std::cerr << argv[i] << ": cannot open\n";
      status = 1;
      continue;
    }
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (const std::string& problem : cmfcheck::Check(bytes)) {
      std::cout << argv[i] << ": " << problem << "\n";
      status = 1;
    }
  }
  return status;
}
