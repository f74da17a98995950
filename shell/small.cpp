// ECHO, CLS, VER and EXIT: the commands that touch no file.
#include <unistd.h>

#include "shell/commands.h"
#include "shell/interpreter.h"
#include "version/tambrilo_version.h"

namespace tambrilo::doscmd {

int CmdEcho(const Call& call) {
  std::string_view rest = call.line.substr(call.name.end);
  if (!rest.empty()) rest.remove_prefix(1);  // the one blank that ends the name
  PutLine(rest);
  return kStatusOk;
}

int CmdCls(const Call&) {
  if (isatty(STDOUT_FILENO)) Put("\x1b[H\x1b[2J");
  return kStatusOk;
}

int CmdVer(const Call&) {
  PutLine("TAMBRILO command interpreter version " TAMBRILO_VERSION);
  return kStatusOk;
}

// The interpreter ends with the status of the line before.
int CmdExit(const Call& call) {
  call.exitRequested = true;
  return call.lastStatus;
}

}  // namespace tambrilo::doscmd
