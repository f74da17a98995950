// doscmd: the command interpreter that TAMBRILO names in COMSPEC.
//   doscmd /C command...   runs one line (the remaining arguments joined by single
//                          spaces) and exits with its status
//   doscmd                 reads lines from standard input until EXIT or end of input
#include <unistd.h>

#include <clocale>
#include <cstdio>
#include <string>
#include <string_view>

#include "platform/ascii.h"
#include "shell/input.h"
#include "shell/interpreter.h"
#include "shell/line.h"
#include "text/visible.h"
#include "version/standard_options.h"

namespace {

constexpr std::string_view kUsage =
    "Usage: doscmd [/C command]\n"
    "  /C command  run the command, then exit with its status\n"
    "  (nothing)   read commands from standard input until EXIT\n"
    "  /?, --help  show this help\n"
    "  --version   show the version\n";

std::string Prompt() {
  std::string dir(4096, '\0');
  if (getcwd(dir.data(), dir.size()) == nullptr) return ">";
  dir.resize(dir.find('\0'));
  return tambrilo::text::Visible(dir) + ">";
}

int Interactive() {
  tambrilo::doscmd::Interpreter shell;
  const bool fromTerminal = isatty(STDIN_FILENO);
  for (;;) {
    const std::string p = Prompt();
    std::fwrite(p.data(), 1, p.size(), stdout);
    std::fflush(stdout);
    const auto line = tambrilo::doscmd::ReadInputLine(tambrilo::doscmd::kMaxLineLength);
    if (!line) {
      std::fputs("\n", stdout);
      break;
    }
    // Input from a file or pipe is not echoed by a terminal; show it, so that the
    // transcript reads as the screen would.
    if (!fromTerminal) std::printf("%s\n", line->c_str());
    const bool blank = line->find_first_not_of(" \t") == std::string::npos;
    shell.Run(*line);
    if (shell.ExitRequested()) break;
    if (!blank) std::fputs("\n", stdout);
  }
  std::fflush(stdout);
  return shell.LastStatus();
}

int Main(int argc, char** argv) {
  if (argc < 2) return Interactive();
  const std::string_view first = argv[1];
  if (tambrilo::platform::AsciiIEquals(first, "/C")) {
    std::string line;
    for (int i = 2; i < argc; ++i) {
      if (i > 2) line.push_back(' ');
      line += argv[i];
    }
    tambrilo::doscmd::Interpreter shell;
    return shell.Run(line);
  }
  if (first.starts_with('-')) return tambrilo::AnswerStandardOption(first, "doscmd", kUsage);
  if (first == "/?") {
    std::fwrite(kUsage.data(), 1, kUsage.size(), stdout);
    return tambrilo::doscmd::kStatusOk;
  }
  std::fprintf(stderr, "Invalid switch - %s\n", argv[1]);
  std::fwrite(kUsage.data(), 1, kUsage.size(), stderr);
  return tambrilo::doscmd::kStatusFailed;
}

}  // namespace

int main(int argc, char** argv) {
  std::setlocale(LC_CTYPE, "");  // the wide listing counts screen columns as the terminal does
  return tambrilo::CloseStandardOutput("doscmd", Main(argc, argv));
}
