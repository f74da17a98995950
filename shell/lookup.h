// Which program a command word names: internal commands first, then each PATH entry
// in order; the current directory only where PATH names it (an empty entry or "."), as
// POSIX shells search. A program is an executable regular file whose name matches the
// typed name ignoring letter case; in each directory the exact name wins. No
// extensions are tried: a Linux program has none to try.
#pragma once

#include <string>
#include <string_view>

namespace tambrilo::doscmd {

enum class CommandKind { Internal, Program, NotFound };

struct Resolution {
  CommandKind kind = CommandKind::NotFound;
  std::string path;  // the program to start, for CommandKind::program
};

bool IsInternal(std::string_view name);

// `pathEnv` is the value of PATH (entries separated by ':'; an empty entry means the
// current directory; an empty PATH names no directory). A word holding '/' names its
// directory itself and is looked up there only.
Resolution ResolveCommand(std::string_view word, std::string_view pathEnv);

}  // namespace tambrilo::doscmd
