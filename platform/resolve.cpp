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
  if (path.empty()) return std::nullopt;
#ifdef _WIN32
  // The file system matches the folders ignoring case itself; the last part is resolved
  // for the name it is stored under.
  constexpr std::string_view kSeparators = "/\\";
  const size_t slash = path.find_last_of(kSeparators);
  if (slash == path.size() - 1) return std::string(path);
  if (slash == std::string_view::npos) return ResolveName("", path);
  // The folder without the separators before the name, but for the root's own.
  const size_t dirEnd = path.find_last_not_of(kSeparators, slash);
  const std::string dir(path.substr(0, dirEnd == std::string_view::npos ? 1 : dirEnd + 1));
  auto found = ResolveName(dir, path.substr(slash + 1));
  if (!found) return std::nullopt;
  return dir + (dirEnd == std::string_view::npos ? "" : std::string(1, path[slash])) + *found;
#else
  // One pass from the left, each part looked up in the folder resolved before it; at the
  // first part that matches nothing the rest cannot exist, so the walk stops there and
  // the time and memory stay linear in the path's length.
  const bool folder = path.back() == '/';
  std::string out;
  size_t i = 0;
  if (path.front() == '/') {
    out = "/";  // the root's own separator
    i = path.find_first_not_of('/');
  }
  bool changed = false;
  while (i != std::string_view::npos && i < path.size()) {
    const size_t end = std::min(path.find('/', i), path.size());
    const std::string_view part = path.substr(i, end - i);
    const std::optional<std::string> found = ResolveName(out, part);
    if (!found) {
      // Nothing by that name: the folders found, then the rest as typed.
      if (!changed) return folder ? std::optional<std::string>(std::string(path)) : std::nullopt;
      out.append(path.substr(i));
      return out;
    }
    changed |= *found != part;
    out += *found;
    i = path.find_first_not_of('/', end);
    if (end < path.size()) out += '/';  // a run of separators becomes one
  }
  return out;
#endif
}

}  // namespace tambrilo::platform
