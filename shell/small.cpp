// ECHO, CLS, VER and EXIT: the commands that touch no file.
#include <unistd.h>

#include "commands.h"
#include "interpreter.h"
#include "tambrilo_version.h"

namespace doscmd {

int cmd_echo(const Call& call) {
  std::string_view rest = call.line.substr(call.name.end);
  if (!rest.empty()) rest.remove_prefix(1);  // the one blank that ends the name
  put_line(rest);
  return status_ok;
}

int cmd_cls(const Call&) {
  if (isatty(STDOUT_FILENO)) put("\x1b[H\x1b[2J");
  return status_ok;
}

int cmd_ver(const Call&) {
  put_line("TAMBRILO command interpreter version " TAMBRILO_VERSION);
  return status_ok;
}

// The interpreter ends with the status of the line before.
int cmd_exit(const Call& call) {
  call.exit_requested = true;
  return call.last_status;
}

}  // namespace doscmd
