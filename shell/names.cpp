/*
 * Reads directories into sorted entries and picks names out of them. ListDirectory tries a plain
 * name as typed, then lists the directory through a name filter and calls stat only for what
 * passed; Select narrows such a listing to the names a pattern means. SplitPath and JoinPath share
 * one convention, that an empty directory is the current one.
 */
#include "shell/names.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>

#include "platform/resolve.h"
#include "shell/pattern.h"

namespace tambrilo::doscmd {

namespace {

Entry Describe(const std::string& dir, std::string name) {
  Entry entry;
  entry.name = std::move(name);
  const std::string full = JoinPath(dir, entry.name);
  struct stat st {};
  // stat fails on a link whose target is gone; lstat then describes the link itself, neither
  // directory nor regular file. If both fail, the entry keeps its name and the default values.
  if (stat(full.c_str(), &st) == 0 || lstat(full.c_str(), &st) == 0) {
    entry.isDir = S_ISDIR(st.st_mode);
    entry.isRegular = S_ISREG(st.st_mode);
    entry.size = entry.isRegular ? static_cast<std::uint64_t>(st.st_size) : 0;
    entry.mtime = st.st_mtime;
    entry.mode = st.st_mode & 07777;
  }
  return entry;
}

}  // namespace

Listing ListDirectory(const std::string& dir, std::string_view pattern) {
  Listing out;
  // A name without wildcards that exists as typed is the one it means: no listing.
  if (!pattern.empty() && !HasWildcards(pattern)) {
    struct stat st {};
    if (lstat(JoinPath(dir, pattern).c_str(), &st) == 0) {
      out.entries.push_back(Describe(dir, std::string(pattern)));
      return out;
    }
  }
  int err = 0;
  // Only the entries the pattern can select are looked at more closely.
  const auto names = platform::ListNames(
      dir, [pattern](std::string_view n) { return pattern.empty() || n == pattern || MatchName(pattern, n); },
      &err);
  if (!names) {
    out.error = (err == EACCES || err == EPERM)     ? FsError::AccessDenied
                : (err == ENOENT || err == ENOTDIR) ? FsError::NotFound
                                                    : FsError::Other;
    return out;
  }
  for (const std::string& n : *names) out.entries.push_back(Describe(dir, n));
  // Select takes the first match for a plain name, so this order decides which spelling wins when
  // several differ only in case.
  std::sort(out.entries.begin(), out.entries.end(),
            [](const Entry& a, const Entry& b) { return NameLess(a.name, b.name); });
  return out;
}

std::vector<Entry> Select(const Listing& listing, std::string_view pattern) {
  std::vector<Entry> out;
  if (!HasWildcards(pattern)) {
    // The exact name needs a pass of its own: MatchName ignores case, so the loop below would stop
    // at whichever spelling sorts first.
    for (const Entry& e : listing.entries)
      if (e.name == pattern) return {e};
  }
  for (const Entry& e : listing.entries) {
    if (!MatchName(pattern, e.name)) continue;
    out.push_back(e);
    if (!HasWildcards(pattern)) break;
  }
  return out;
}

bool IsDirectory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

PathParts SplitPath(std::string_view path) {
  const auto slash = path.rfind('/');
  if (slash == std::string_view::npos) return {"", std::string(path)};
  // The slash is kept at first so that "/x" gives the directory "/" and not "", which would mean
  // the current directory; "a/b" gives "a/", trimmed to "a".
  std::string dir(path.substr(0, slash + 1));
  // "a/b/" keeps its slash only when it is the root itself.
  while (dir.size() > 1 && dir.back() == '/') dir.pop_back();
  return {dir, std::string(path.substr(slash + 1))};
}

std::string JoinPath(const std::string& dir, std::string_view name) {
  if (dir.empty()) return std::string(name);
  if (dir.back() == '/') return dir + std::string(name);
  return dir + "/" + std::string(name);
}

}  // namespace tambrilo::doscmd
