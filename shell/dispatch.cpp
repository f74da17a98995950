// The table of internal commands and the running of one line: parse it, find what the
// first word names (an internal command, else a program on PATH), run that.
#include <cstdio>
#include <cstdlib>

#include "platform/ascii.h"
#include "shell/commands.h"
#include "shell/interpreter.h"
#include "shell/lookup.h"

namespace tambrilo::doscmd {
namespace {

constexpr Command kInternalCommands[] = {
    {"CD", CmdCd},     {"CHDIR", CmdCd},  {"CLS", CmdCls},   {"COPY", CmdCopy},
    {"DEL", CmdDel},   {"DIR", CmdDir},   {"ECHO", CmdEcho}, {"ERASE", CmdDel},
    {"EXIT", CmdExit}, {"TYPE", CmdType}, {"VER", CmdVer},
};

}  // namespace

const Command* FindInternal(std::string_view name) {
  for (const Command& c : kInternalCommands)
    if (platform::AsciiIEquals(c.name, name)) return &c;
  return nullptr;
}

int Interpreter::Run(std::string_view line) {
  lastStatus_ = Dispatch(line);
  std::fflush(stdout);
  return lastStatus_;
}

int Interpreter::Dispatch(std::string_view line) {
  const ParsedLine parsed = ParseLine(line);
  if (parsed.error != LineError::None) {
    Complain(Describe(parsed));
    return kStatusFailed;
  }
  if (parsed.words.empty()) return lastStatus_;

  const Word& first = parsed.words.front();
  const char* pathEnv = std::getenv("PATH");
  const Resolution r = ResolveCommand(first.text, pathEnv ? pathEnv : "");
  if (r.kind == CommandKind::Internal) {
    const Words args(parsed.words.begin() + 1, parsed.words.end());
    return FindInternal(first.text)->run({line, first, args, lastStatus_, exitRequested_});
  }
  if (r.kind == CommandKind::Program) return RunProgram(r.path, parsed.words);
  Complain("Bad command or file name");
  return kStatusNotFound;
}

}  // namespace tambrilo::doscmd
