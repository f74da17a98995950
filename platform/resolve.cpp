/*
 * Cuts a path into a folder and a last part, and sorts the case variants that ResolveName falls
 * back on.
 */
#include "platform/resolve.h"

#include <algorithm>

#include "platform/ascii.h"

namespace tambrilo::platform {

std::vector<std::string> CaseVariants(const std::string& dir, std::string_view name) {
  auto names = ListNames(dir, [name](std::string_view n) { return AsciiIEquals(n, name); });
  if (!names) return {};
  std::sort(names->begin(), names->end(), [name](const std::string& a, const std::string& b) {
    // The exact name sorts below every other; when neither side or both are it, the bytes decide.
    if ((a == name) != (b == name)) return a == name;
    return a < b;
  });
  return std::move(*names);
}

std::optional<std::string> ResolvePath(std::string_view path) {
#ifdef _WIN32
  constexpr std::string_view kSeparators = "/\\";
#else
  constexpr std::string_view kSeparators = "/";
#endif
  if (path.empty()) return std::nullopt;
  const size_t slash = path.find_last_of(kSeparators);
  // path is not empty here, so size() - 1 cannot wrap.
  if (slash == path.size() - 1) return std::string(path);
  if (slash == std::string_view::npos) return ResolveName("", path);
  // The folder without the separators before the name, but for the root's own.
  const size_t dirEnd = path.find_last_not_of(kSeparators, slash);
  // In "/song" only separators come before the name, so dir is "/"; "a//song" gives dir "a" and,
  // when found, comes back as "a/song".
  const std::string dir(path.substr(0, dirEnd == std::string_view::npos ? 1 : dirEnd + 1));
  auto found = ResolveName(dir, path.substr(slash + 1));
  if (!found) return std::nullopt;
  return dir + (dirEnd == std::string_view::npos ? "" : std::string(1, path[slash])) + *found;
}

}  // namespace tambrilo::platform
