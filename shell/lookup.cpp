#include "lookup.h"

#include <sys/stat.h>
#include <unistd.h>

#include <optional>

#include "commands.h"
#include "names.h"
#include "platform/resolve.h"

namespace doscmd {
namespace {

bool is_program(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}

std::optional<std::string> find_in(const std::string& dir, std::string_view name) {
  const std::string exact = join_path(dir, name);
  if (is_program(exact)) return exact;
  for (const std::string& variant : platform::case_variants(dir, name)) {
    if (variant == name) continue;
    const std::string candidate = join_path(dir, variant);
    if (is_program(candidate)) return candidate;
  }
  return std::nullopt;
}

}  // namespace

bool is_internal(std::string_view name) { return find_internal(name) != nullptr; }

Resolution resolve_command(std::string_view word, std::string_view path_env) {
  if (word.empty()) return {};
  if (word.find('/') != std::string_view::npos) {
    const PathParts parts = split_path(word);
    if (parts.name.empty()) return {};
    if (auto p = find_in(parts.dir.empty() ? "." : parts.dir, parts.name))
      return {CommandKind::program, *p};
    return {};
  }
  if (is_internal(word)) return {CommandKind::internal, {}};
  // The current directory only where PATH names it, as POSIX shells search: a program
  // that came with a song archive must not stand in for an installed one.
  if (path_env.empty()) return {};
  size_t start = 0;
  while (start <= path_env.size()) {
    size_t colon = path_env.find(':', start);
    if (colon == std::string_view::npos) colon = path_env.size();
    const std::string_view entry = path_env.substr(start, colon - start);
    const std::string dir = entry.empty() ? std::string(".") : std::string(entry);
    if (auto p = find_in(dir, word)) return {CommandKind::program, *p};
    start = colon + 1;
  }
  return {};
}

}  // namespace doscmd
