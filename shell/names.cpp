#include "names.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "pattern.h"
#include "platform/resolve.h"

namespace doscmd {

namespace {

Entry describe(const std::string& dir, std::string name) {
  Entry entry;
  entry.name = std::move(name);
  const std::string full = join_path(dir, entry.name);
  struct stat st {};
  if (stat(full.c_str(), &st) == 0 || lstat(full.c_str(), &st) == 0) {
    entry.is_dir = S_ISDIR(st.st_mode);
    entry.is_regular = S_ISREG(st.st_mode);
    entry.size = entry.is_regular ? static_cast<std::uint64_t>(st.st_size) : 0;
    entry.mtime = st.st_mtime;
    entry.mode = st.st_mode & 07777;
  }
  return entry;
}

}  // namespace

Listing list_directory(const std::string& dir, std::string_view pattern) {
  Listing out;
  // A name without wildcards that exists as typed is the one it means: no listing.
  if (!pattern.empty() && !has_wildcards(pattern)) {
    struct stat st {};
    if (lstat(join_path(dir, pattern).c_str(), &st) == 0) {
      out.entries.push_back(describe(dir, std::string(pattern)));
      return out;
    }
  }
  int err = 0;
  // Only the entries the pattern can select are looked at more closely.
  const auto names = platform::list_names(
      dir, [pattern](std::string_view n) { return pattern.empty() || n == pattern || match_name(pattern, n); },
      &err);
  if (!names) {
    out.error = (err == EACCES || err == EPERM) ? FsError::access_denied
                : (err == ENOENT || err == ENOTDIR) ? FsError::not_found
                                                    : FsError::other;
    return out;
  }
  for (const std::string& n : *names) out.entries.push_back(describe(dir, n));
  std::sort(out.entries.begin(), out.entries.end(),
            [](const Entry& a, const Entry& b) { return name_less(a.name, b.name); });
  return out;
}

std::vector<Entry> select(const Listing& listing, std::string_view pattern) {
  std::vector<Entry> out;
  if (!has_wildcards(pattern)) {
    for (const Entry& e : listing.entries)
      if (e.name == pattern) return {e};
  }
  for (const Entry& e : listing.entries) {
    if (!match_name(pattern, e.name)) continue;
    out.push_back(e);
    if (!has_wildcards(pattern)) break;
  }
  return out;
}

bool is_directory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

PathParts split_path(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(path)};
  std::string dir(path.substr(0, slash + 1));
  // "a/b/" keeps its slash only when it is the root itself.
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return {dir, std::string(path.substr(slash + 1))};
}

std::string join_path(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

std::string resolve_path(std::string_view path) {
  const PathParts parts = split_path(path);
  if (parts.name.empty()) return std::string(path);
  if (auto found = platform::resolve_name(parts.dir, parts.name)) return join_path(parts.dir, *found);
  return std::string(path);
}

}  // namespace doscmd
