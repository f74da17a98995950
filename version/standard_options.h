// --help, --version and unknown options, answered the same way by every program.
#pragma once

#include <cstdio>
#include <string_view>

#include "tambrilo_version.h"

namespace tambrilo {

constexpr int kNotAnOption = -1;
constexpr int kBadUsage = 2;

// Answers one command-line word: --help prints `usage` on standard output and gives 0,
// --version prints "PROGRAM VERSION" and gives 0, any other word that begins with '-'
// (the lone "-" excepted) is one line on standard error and gives kBadUsage. Any other
// word gives kNotAnOption and is left to the program.
inline int AnswerStandardOption(std::string_view word, const char* program, std::string_view usage) {
  if (word == "--help") {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return 0;
  }
  if (word == "--version") {
    std::printf("%s %s\n", program, TAMBRILO_VERSION);
    return 0;
  }
  if (word.size() > 1 && word[0] == '-') {
    std::fprintf(stderr, "%s: unknown option '%.*s' (try --help)\n", program, static_cast<int>(word.size()),
                 word.data());
    return kBadUsage;
  }
  return kNotAnOption;
}

}  // namespace tambrilo
