// The table of internal commands and the running of one line: parse it, find what the
// first word names (an internal command, else a program on PATH), run that.
#include <cstdio>
#include <cstdlib>

#include "commands.h"
#include "interpreter.h"
#include "lookup.h"
#include "platform/ascii.h"

namespace doscmd {
namespace {

constexpr Command internal_commands[] = {
    {"CD", cmd_cd},     {"CHDIR", cmd_cd}, {"CLS", cmd_cls},     {"COPY", cmd_copy},
    {"DEL", cmd_del},   {"DIR", cmd_dir},  {"ECHO", cmd_echo},   {"ERASE", cmd_del},
    {"EXIT", cmd_exit}, {"TYPE", cmd_type}, {"VER", cmd_ver},
};

}  // namespace

const Command* find_internal(std::string_view name) {
  for (const Command& c : internal_commands)
    if (platform::ascii_iequals(c.name, name)) return &c;
  return nullptr;
}

int Interpreter::run(std::string_view line) {
  last_status_ = dispatch(line);
  std::fflush(stdout);
  return last_status_;
}

int Interpreter::dispatch(std::string_view line) {
  const ParsedLine parsed = parse_line(line);
  if (parsed.error != LineError::none) {
    complain(describe(parsed));
    return status_failed;
  }
  if (parsed.words.empty()) return last_status_;

  const Word& first = parsed.words.front();
  const char* path_env = std::getenv("PATH");
  const Resolution r = resolve_command(first.text, path_env ? path_env : "");
  if (r.kind == CommandKind::internal) {
    const Words args(parsed.words.begin() + 1, parsed.words.end());
    return find_internal(first.text)->run({line, first, args, last_status_, exit_requested_});
  }
  if (r.kind == CommandKind::program) return run_program(r.path, parsed.words);
  complain("Bad command or file name");
  return status_not_found;
}

}  // namespace doscmd
