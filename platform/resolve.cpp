#include "platform/resolve.h"

#include <algorithm>

#include "platform/ascii.h"

namespace tambrilo::platform {

std::vector<std::string> CaseVariants(const std::string& dir, std::string_view name) {
  auto names = ListNames(dir, [name](std::string_view n) { return AsciiIEquals(n, name); });
  if (!names) return {};
  std::sort(names->begin(), names->end(), [name](const std::string& a, const std::string& b) {
    if ((a == name) != (b == name)) return a == name;
    return a < b;
  });
  return std::move(*names);
}

std::string ResolvePath(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == path.size() - 1 || path.empty()) return std::string(path);
  std::string dir;
  if (slash != std::string_view::npos) dir = std::string(path.substr(0, slash == 0 ? 1 : slash));
  const std::string_view name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  auto found = ResolveName(dir, name);
  if (!found) return std::string(path);
  return std::string(path.substr(0, slash == std::string_view::npos ? 0 : slash + 1)) + *found;
}

}  // namespace tambrilo::platform
