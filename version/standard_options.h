// --help, --version and unknown options, answered the same way by every program.
#pragma once

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "version/tambrilo_version.h"

namespace tambrilo {

constexpr int kNotAnOption = -1;
constexpr int kBadUsage = 2;

// The answer to --version, in the form GNU programs give: the name and version, the
// copyright, the licence and the absence of warranty.
inline std::string VersionText(std::string_view program) {
  std::string text(program);
  text += " " TAMBRILO_VERSION "\n";
  text += TAMBRILO_COPYRIGHT
      "\n"
      "License MIT: <https://opensource.org/licenses/MIT>.\n"
      "This is free software: you are free to change and redistribute it.\n"
      "There is NO WARRANTY, to the extent permitted by law.\n";
  return text;
}

// Answers one command-line word: --help prints `usage` on standard output and gives 0,
// --version prints VersionText and gives 0, any other word that begins with '-'
// (the lone "-" excepted) is one line on standard error and gives kBadUsage. Any other
// word gives kNotAnOption and is left to the program.
inline int AnswerStandardOption(std::string_view word, const char* program, std::string_view usage) {
  if (word == "--help") {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return 0;
  }
  if (word == "--version") {
    const std::string text = VersionText(program);
    std::fwrite(text.data(), 1, text.size(), stdout);
    return 0;
  }
  if (word.size() > 1 && word[0] == '-') {
    std::fprintf(stderr, "%s: unknown option '%.*s' (try --help)\n", program, static_cast<int>(word.size()),
                 word.data());
    return kBadUsage;
  }
  return kNotAnOption;
}

// What a program does last: flushes and closes standard output, so that output lost to
// a full disk or a closed file is a failure and not a silent success. Returns status,
// or 1 after one line on standard error when some of the output did not get there.
inline int CloseStandardOutput(const char* program, int status) {
  const bool earlier = std::ferror(stdout) != 0;
  errno = 0;
  bool failed = std::fflush(stdout) != 0;
  int err = errno;
  // With every byte flushed, a close that fails for want of an open file lost nothing
  // (standard output closed by the caller, and nothing written).
  if (std::fclose(stdout) != 0 && !failed && errno != EBADF) failed = true, err = errno;
  if (!earlier && !failed) return status;
  if (failed && err != 0) std::fprintf(stderr, "%s: write error: %s\n", program, std::strerror(err));
  else std::fprintf(stderr, "%s: write error\n", program);
  return 1;
}

}  // namespace tambrilo
