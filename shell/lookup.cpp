/*
 * Decides what a command word stands for: a word with a slash is looked up in its own directory,
 * any other in the internal table and then along PATH, and the first hit ends the search. Both
 * file lookups go through FindIn, so a differently cased name in an earlier PATH entry beats the
 * exact name in a later one.
 */
#include "shell/lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "platform/resolve.h"
#include "shell/commands.h"
#include "shell/names.h"

namespace tambrilo::doscmd {
namespace {

bool IsProgram(const std::string& path) {
  // stat follows links, so a link to a program counts. The regular-file test is needed because
  // X_OK also succeeds on a directory that may be searched.
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> FindIn(const std::string& dir, std::string_view name) {
  const std::string exact = JoinPath(dir, name);
  if (IsProgram(exact)) return exact;
  for (const std::string& variant : platform::CaseVariants(dir, name)) {
    if (variant == name) continue;
    const std::string candidate = JoinPath(dir, variant);
    if (IsProgram(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

bool IsInternal(std::string_view name) { return FindInternal(name) != nullptr; }

Resolution ResolveCommand(std::string_view word, std::string_view pathEnv) {
  if (word.empty()) return {};
  if (word.find('/') != std::string_view::npos) {
    const PathParts parts = SplitPath(word);
    if (parts.name.empty()) return {};
    if (auto p = FindIn(parts.dir.empty() ? "." : parts.dir, parts.name)) return {CommandKind::Program, *p};
    return {};
  }
  if (IsInternal(word)) return {CommandKind::Internal, {}};
  // The current directory only where PATH names it, as POSIX shells search: a program
  // that came with a song archive must not stand in for an installed one.
  if (pathEnv.empty()) return {};
  size_t start = 0;
  // The <= admits an empty entry after a final colon: for "/bin:" start becomes 5, the size, and
  // "." is searched last.
  while (start <= pathEnv.size()) {
    size_t colon = pathEnv.find(':', start);
    if (colon == std::string_view::npos) colon = pathEnv.size();
    const std::string_view entry = pathEnv.substr(start, colon - start);
    const std::string dir = entry.empty() ? std::string(".") : std::string(entry);
    if (auto p = FindIn(dir, word)) return {CommandKind::Program, *p};
    start = colon + 1;
  }
  return {};
}

}  // namespace tambrilo::doscmd
