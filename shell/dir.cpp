// DIR: the listing, in its long, wide (/W) and bare (/B) forms.
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

#include "platform/ascii.h"
#include "platform/resolve.h"
#include "shell/commands.h"
#include "shell/interpreter.h"
#include "shell/pattern.h"
#include "text/visible.h"

namespace tambrilo::doscmd {
namespace {

std::string Absolute(const std::string& dir) {
  // realpath rejects an empty path, so the current directory goes in as "."; given a null buffer
  // it allocates the result, which is freed here.
  char* real = realpath(dir.empty() ? "." : dir.c_str(), nullptr);
  if (real == nullptr) return dir;
  std::string out = real;
  std::free(real);
  return out;
}

int TerminalWidth() {
  winsize ws{};
  // Output to a file or pipe, or a terminal that reports zero columns, gets the 80 below.
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0) return ws.ws_col;
  return 80;
}

}  // namespace

int CmdDir(const Call& call) {
  bool wide = false, bare = false;
  const Word* patternWord = nullptr;
  for (const Word& w : call.args) {
    // IsSwitch admits only W or B, so whatever is not /W here is /B. With both given, bare wins
    // because its branch returns first.
    if (IsSwitch(w, "WB")) {
      (platform::AsciiUpper(w.text) == "/W" ? wide : bare) = true;
    } else if (patternWord != nullptr) {
      Complain(TooMany(w));
      return kStatusFailed;
    } else {
      patternWord = &w;
    }
  }

  std::string dir, pattern;
  const std::string typed = patternWord ? patternWord->text : std::string();
  // ".ROL" always means "*.ROL", even beside a hidden directory called ".rol": the
  // front end's listing must not turn into the contents of some other folder.
  const std::string last = SplitPath(typed).name;
  // "." and ".." still name directories, while ".ROL" and "sub/.ROL" are taken as extensions.
  const bool extensionOnly = last.size() > 1 && last[0] == '.' && last != "..";
  if (typed.empty()) {
    pattern = "*.*";
  } else if (!HasWildcards(typed) && !extensionOnly &&
             IsDirectory(platform::ResolvePath(typed).value_or(typed))) {
    dir = platform::ResolvePath(typed).value_or(typed);
    pattern = "*.*";
  } else {
    const PathParts parts = SplitPath(platform::ResolvePath(typed).value_or(typed));
    dir = parts.dir;
    pattern = parts.name.empty() ? "*.*" : CompleteDirPattern(parts.name);
  }

  const Listing listing = ListDirectory(dir, pattern);
  if (!Listed(listing)) return kStatusFailed;
  const std::vector<Entry> found = Select(listing, pattern);

  // The heading comes before the test for matches, so a search that finds nothing still shows
  // where it looked.
  if (!bare) {
    PutLine(" Directory of " + Printable(Absolute(dir)));
    Put(kLineEnd);
  }
  if (found.empty()) {
    Complain("File not found");
    return kStatusFailed;
  }

  std::uint64_t files = 0, dirs = 0, bytes = 0;
  for (const Entry& e : found) {
    if (e.isDir) {
      ++dirs;
    } else {
      ++files;
      bytes += e.size;
    }
  }

  if (bare) {
    for (const Entry& e : found) PutLine(Printable(e.name));
    return kStatusOk;
  }

  if (wide) {
    std::vector<std::string> cells;
    size_t longest = 0;
    for (const Entry& e : found) {
      cells.push_back(e.isDir ? "[" + Printable(e.name) + "]" : Printable(e.name));
      longest = std::max(longest, text::ScreenColumns(cells.back()));
    }
    const size_t cell = std::max<size_t>(16, longest + 2);
    // With a longest entry of 20 columns a cell is 22 wide and 80 columns hold 3. A cell wider
    // than the screen would give 0, raised to 1 so that the remainder below never divides by zero.
    const size_t perRow = std::max<size_t>(1, static_cast<size_t>(TerminalWidth()) / cell);
    for (size_t i = 0; i < cells.size(); ++i) {
      const bool lastInRow = (i + 1) % perRow == 0 || i + 1 == cells.size();
      Put(cells[i]);
      if (lastInRow) {
        Put(kLineEnd);
      } else {
        // Padding counts screen columns, not bytes, to keep names with multibyte characters
        // aligned; a cell is at least two wider than the longest entry, so the subtraction cannot
        // wrap.
        Put(std::string(cell - text::ScreenColumns(cells[i]), ' '));
      }
    }
  } else {
    for (const Entry& e : found) {
      char when[32] = "";
      std::tm tm{};
      if (localtime_r(&e.mtime, &tm) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%d  %H:%M", &tm);
      // Both forms fill the same width to keep the names aligned: 1234567 becomes "1,234,567"
      // after five blanks.
      const std::string size = e.isDir ? "<DIR>         " : Format("%14s", Thousands(e.size).c_str());
      PutLine(std::string(when) + "  " + size + " " + Printable(e.name));
    }
  }

  std::uint64_t freeBytes = 0;
  struct statvfs vfs {};
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize; it is widened before
  // the multiplication. If the call fails, the total shows 0.
  if (statvfs(dir.empty() ? "." : dir.c_str(), &vfs) == 0)
    freeBytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  PutLine(
      Format("%9llu file(s) %15s bytes", static_cast<unsigned long long>(files), Thousands(bytes).c_str()));
  PutLine(Format("%9llu dir(s)  %15s bytes free", static_cast<unsigned long long>(dirs),
                 Thousands(freeBytes).c_str()));
  return kStatusOk;
}

}  // namespace tambrilo::doscmd
