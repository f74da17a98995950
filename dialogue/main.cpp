// TAMBRILO: turns .ROL songs into .CMF files through an outside converter, one
// command line at a time.
#include <clocale>
#include <csignal>
#include <string_view>

#include "dialogue/dialogue.h"
#include "version/standard_options.h"

namespace {

constexpr const char* kUsage =
    "Usage: tambrilo\n"
    "Convert .ROL songs in the current folder into .CMF files, asking for each song's\n"
    "name, through the command interpreter named by COMSPEC and its ROL2CMF.\n"
    "ROL2CMF plays each song with the instrument bank 1238.BNK from the song's folder;\n"
    "without one it takes a bank there that holds every instrument of the song (SONG.BNK,\n"
    "STANDARD.BNK, or another .BNK) and names it.\n"
#ifdef _WIN32
    "Demo songs and a bank to try it on: the folder of tambrilo.exe.\n"
#else
    "Demo songs and a bank to try it on: share/tambrilo/demo in the installation (the\n"
    "folder beside its bin/, e.g. /usr/share/tambrilo/demo); copy them into a folder and\n"
    "start tambrilo there.\n"
#endif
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
      return tambrilo::CloseStandardOutput("tambrilo", status);
  }
  // Widths of typed letters follow the user's locale.
  std::setlocale(LC_CTYPE, "");
#ifdef SIGPIPE
  // A closed output is a failed write like any other, not the end of the program.
  std::signal(SIGPIPE, SIG_IGN);
#endif
  tambrilo::RunDialogue();
}
