// doscmd: the command interpreter that TAMBRILO names in COMSPEC.
//   doscmd /C command...   runs one line (the remaining arguments joined by single
//                          spaces) and exits with its status
//   doscmd                 reads lines from standard input until EXIT or end of input
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>

#include "input.h"
#include "interpreter.h"
#include "line.h"
#include "standard_options.h"
#include "visible.h"
#include "platform/ascii.h"

namespace {

constexpr std::string_view usage =
    "Usage: doscmd [/C command]\n"
    "  /C command  run the command, then exit with its status\n"
    "  (nothing)   read commands from standard input until EXIT\n"
    "  /?, --help  show this help\n"
    "  --version   show the version\n";

std::string prompt() {
  std::string dir(4096, '\0');
  if (getcwd(dir.data(), dir.size()) == nullptr) return ">";
  dir.resize(dir.find('\0'));
  return text::Visible(dir) + ">";
}

int interactive() {
  doscmd::Interpreter shell;
  const bool from_terminal = isatty(STDIN_FILENO);
  for (;;) {
    const std::string p = prompt();
    std::fwrite(p.data(), 1, p.size(), stdout);
    std::fflush(stdout);
    const auto line = doscmd::read_input_line(doscmd::max_line_length);
    if (!line) {
      std::fputs("\n", stdout);
      break;
    }
    // Input from a file or pipe is not echoed by a terminal; show it, so that the
    // transcript reads as the screen would.
    if (!from_terminal) std::printf("%s\n", line->c_str());
    const bool blank = line->find_first_not_of(" \t") == std::string::npos;
    shell.run(*line);
    if (shell.exit_requested()) break;
    if (!blank) std::fputs("\n", stdout);
  }
  std::fflush(stdout);
  return shell.last_status();
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");  // the wide listing counts screen columns as the terminal does
  if (argc < 2) return interactive();
  const std::string_view first = argv[1];
  if (platform::ascii_iequals(first, "/C")) {
    std::string line;
    for (int i = 2; i < argc; ++i) {
      if (i > 2) line.push_back(' ');
      line += argv[i];
    }
    doscmd::Interpreter shell;
    return shell.run(line);
  }
  if (first.starts_with('-')) return tambrilo::AnswerStandardOption(first, "doscmd", usage);
  if (first == "/?") {
    std::fwrite(usage.data(), 1, usage.size(), stdout);
    return doscmd::status_ok;
  }
  std::fprintf(stderr, "Invalid switch - %s\n", argv[1]);
  std::fwrite(usage.data(), 1, usage.size(), stderr);
  return doscmd::status_failed;
}
