// DIR: the listing, in its long, wide (/W) and bare (/B) forms.
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "commands.h"
#include "interpreter.h"
#include "pattern.h"
#include "visible.h"
#include "platform/ascii.h"

namespace doscmd {
namespace {

std::string absolute(const std::string& dir) {
  char* real = realpath(dir.empty() ? "." : dir.c_str(), nullptr);
  if (real == nullptr) return dir;
  std::string out = real;
  std::free(real);
  return out;
}

int terminal_width() {
  winsize ws{};
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
    return ws.ws_col;
  return 80;
}

}  // namespace

int cmd_dir(const Call& call) {
  bool wide = false, bare = false;
  const Word* pattern_word = nullptr;
  for (const Word& w : call.args) {
    if (is_switch(w, "WB")) {
      (platform::ascii_upper(w.text) == "/W" ? wide : bare) = true;
    } else if (pattern_word != nullptr) {
      complain(too_many(w));
      return status_failed;
    } else {
      pattern_word = &w;
    }
  }

  std::string dir, pattern;
  const std::string typed = pattern_word ? pattern_word->text : std::string();
  // ".ROL" always means "*.ROL", even beside a hidden directory called ".rol": the
  // front end's listing must not turn into the contents of some other folder.
  const std::string last = split_path(typed).name;
  const bool extension_only = last.size() > 1 && last[0] == '.' && last != "..";
  if (typed.empty()) {
    pattern = "*.*";
  } else if (!has_wildcards(typed) && !extension_only && is_directory(resolve_path(typed))) {
    dir = resolve_path(typed);
    pattern = "*.*";
  } else {
    const PathParts parts = split_path(typed);
    dir = parts.dir;
    pattern = parts.name.empty() ? "*.*" : complete_dir_pattern(parts.name);
  }

  const Listing listing = list_directory(dir, pattern);
  if (!listed(listing)) return status_failed;
  const std::vector<Entry> found = select(listing, pattern);

  if (!bare) {
    put_line(" Directory of " + printable(absolute(dir)));
    put(eol);
  }
  if (found.empty()) {
    complain("File not found");
    return status_failed;
  }

  std::uint64_t files = 0, dirs = 0, bytes = 0;
  for (const Entry& e : found) {
    if (e.is_dir) {
      ++dirs;
    } else {
      ++files;
      bytes += e.size;
    }
  }

  if (bare) {
    for (const Entry& e : found) put_line(printable(e.name));
    return status_ok;
  }

  if (wide) {
    std::vector<std::string> cells;
    size_t longest = 0;
    for (const Entry& e : found) {
      cells.push_back(e.is_dir ? "[" + printable(e.name) + "]" : printable(e.name));
      longest = std::max(longest, text::ScreenColumns(cells.back()));
    }
    const size_t cell = std::max<size_t>(16, longest + 2);
    const size_t per_row = std::max<size_t>(1, static_cast<size_t>(terminal_width()) / cell);
    for (size_t i = 0; i < cells.size(); ++i) {
      const bool last_in_row = (i + 1) % per_row == 0 || i + 1 == cells.size();
      put(cells[i]);
      if (last_in_row) {
        put(eol);
      } else {
        put(std::string(cell - text::ScreenColumns(cells[i]), ' '));
      }
    }
  } else {
    for (const Entry& e : found) {
      char when[32] = "";
      std::tm tm{};
      if (localtime_r(&e.mtime, &tm) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%d  %H:%M", &tm);
      const std::string size = e.is_dir ? "<DIR>         " : format("%14s", thousands(e.size).c_str());
      put_line(std::string(when) + "  " + size + " " + printable(e.name));
    }
  }

  std::uint64_t free_bytes = 0;
  struct statvfs vfs {};
  if (statvfs(dir.empty() ? "." : dir.c_str(), &vfs) == 0)
    free_bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  put_line(format("%9llu file(s) %15s bytes", static_cast<unsigned long long>(files),
                  thousands(bytes).c_str()));
  put_line(format("%9llu dir(s)  %15s bytes free", static_cast<unsigned long long>(dirs),
                  thousands(free_bytes).c_str()));
  return status_ok;
}

}  // namespace doscmd
