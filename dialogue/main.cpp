// TAMBRILO: turns .ROL songs into .CMF files through an outside converter, one
// command line at a time.
#include <clocale>
#include <csignal>

#include "dialogue.h"

int main() {
  // Widths of typed letters follow the user's locale.
  std::setlocale(LC_CTYPE, "");
  // A closed output is a failed write like any other, not the end of the program.
  std::signal(SIGPIPE, SIG_IGN);
  RunDialogue();
}
