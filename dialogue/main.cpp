// TAMBRILO: turns .ROL songs into .CMF files through an outside converter, one
// command line at a time.
#include <clocale>
#include <csignal>
#include <string_view>

#include "dialogue.h"
#include "standard_options.h"

namespace {

constexpr const char* kUsage =
    "Usage: tambrilo\n"
    "Convert .ROL songs in the current folder into .CMF files, asking for each song's\n"
    "name, through the command interpreter named by COMSPEC and its ROL2CMF.\n"
    "  --help     show this help (also /?)\n"
    "  --version  show the version\n"
    "Other arguments are ignored.\n"
    "Exit status: 0 (also after a failed conversion), 2 bad option.\n";

}  // namespace

int main(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    // "/?" is the DOS programs' form of --help.
    const std::string_view word = std::string_view(argv[i]) == "/?" ? "--help" : argv[i];
    if (const int status = tambrilo::AnswerStandardOption(word, "tambrilo", kUsage);
        status != tambrilo::kNotAnOption)
      return status;
  }
  // Widths of typed letters follow the user's locale.
  std::setlocale(LC_CTYPE, "");
#ifdef SIGPIPE
  // A closed output is a failed write like any other, not the end of the program.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  tambrilo::RunDialogue();
}
