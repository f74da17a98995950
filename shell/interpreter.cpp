/*
 * Runs one command line at a time: the line is parsed into words, the first word is resolved, and
 * dispatch calls a built-in command or starts a program. DIR, COPY and DEL share one path: split
 * the word into directory and name, list the directory, select the matching entries, then act on
 * them. Results go out through put and errors through complain, and each command returns a status
 * that run keeps. An empty line and EXIT hand that kept status back. CD changes the current
 * directory of the process itself, so it affects the relative paths of later lines.
 */
#include "interpreter.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <set>
#include <vector>

#include "line.h"
#include "lookup.h"
#include "names.h"
#include "file_time.h"
#include "pattern.h"
#include "tambrilo_version.h"
#include "visible.h"
#include "platform/ascii.h"
#include "platform/atomic_file.h"
#include "platform/spawn.h"

namespace doscmd {
namespace {

using Words = std::vector<Word>;

void put(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void put_line(std::string_view text) {
  put(text);
  put(eol);
}

// Error messages go to standard error, after whatever is pending on standard output so
// that the screen shows both in the order they were made.
void complain(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fwrite(eol.data(), 1, eol.size(), stderr);
  std::fflush(stderr);
}

using platform::ascii_upper;

// Names on disk may hold any byte but '/' and NUL: shown without control characters,
// so that a file name cannot send escape sequences to the terminal.
std::string printable(std::string_view name) { return text::visible(name); }

// A comma goes in wherever the number of digits still to come is a multiple of three, except at
// the front. For 1234567, six digits remain at i = 1 and three at i = 4, which gives 1,234,567.
std::string thousands(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i != 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

// snprintf returns the length the full text would have had, which can exceed the buffer. The
// minimum keeps the copy to the 511 characters really stored, so long text is cut rather than read
// past the end.
std::string format(const char* fmt, auto... args) {
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  if (n < 0) return {};
  return std::string(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

std::string copied_line(unsigned count) { return format("%9u file(s) copied", count); }

// The buffer doubles from 4096 bytes while getcwd reports ERANGE. The size test comes before the
// doubling, so the last try is made with 2 MiB; after that, or on another error, the answer is
// ".".
std::string current_directory() {
  std::vector<char> buf(4096);
  while (getcwd(buf.data(), buf.size()) == nullptr) {
    if (errno != ERANGE || buf.size() > (1u << 20)) return ".";
    buf.resize(buf.size() * 2);
  }
  return buf.data();
}

// Resolves links and dots for the DIR heading. The result of realpath is allocated and belongs to
// this function, so it is freed once copied; on failure dir comes back unchanged, even when empty.
std::string absolute(const std::string& dir) {
  char* real = realpath(dir.empty() ? "." : dir.c_str(), nullptr);
  if (real == nullptr) return dir;
  std::string out = real;
  std::free(real);
  return out;
}

// stat follows symbolic links, so a link to a directory counts as one. A path that cannot be
// examined counts as no directory.
bool is_directory(const std::string& path) {
  struct stat st {};
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Some terminals report a width of 0, which would be useless for a layout, so they get 80 columns,
// as does output sent to a file or a pipe.
int terminal_width() {
  winsize ws{};
  if (isatty(STDOUT_FILENO) && ioctl(STDOUT_FILENO, TIOCGWINSZ, &ws) == 0 && ws.ws_col > 0)
    return ws.ws_col;
  return 80;
}

std::string too_many(const Word& w) { return "Too many parameters - " + w.text; }

// Callers test for FsError::none first; here it would come out as "Path not found".
std::string fs_message(FsError e) {
  return e == FsError::access_denied ? "Access denied" : "Path not found";
}

// ---- DIR ---------------------------------------------------------------------------

int cmd_dir(const Words& args) {
  bool wide = false, bare = false;
  const Word* pattern_word = nullptr;
  for (const Word& w : args) {
    // The first word that is not a switch is the pattern and a second one is an error, wherever
    // the switches stand. If /W and /B are both given, /B decides, since it is handled first
    // below.
    if (is_switch(w, "WB")) {
      (ascii_upper(w.text) == "/W" ? wide : bare) = true;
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
  // An empty dir stands for the current directory from here on. A plain name is listed as a
  // directory if it is one, so with a directory DOCS, "DIR DOCS" shows what is in it; otherwise
  // DOCS is a pattern to look for.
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
  // Stops before the heading is printed, so a directory that cannot be listed yields only the
  // error message.
  if (listing.error != FsError::none) {
    complain(fs_message(listing.error));
    return status_failed;
  }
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
    // Everything that is not a directory counts as a file, special files included. The totals
    // cover the selected entries, not the whole directory.
    if (e.is_dir) {
      ++dirs;
    } else {
      ++files;
      bytes += e.size;
    }
  }

  // The bare form ends here, without totals, so its output is names alone, one on a line.
  if (bare) {
    for (const Entry& e : found) put_line(printable(e.name));
    return status_ok;
  }

  if (wide) {
    std::vector<std::string> cells;
    size_t longest = 0;
    for (const Entry& e : found) {
      cells.push_back(e.is_dir ? "[" + printable(e.name) + "]" : printable(e.name));
      longest = std::max(longest, text::screen_columns(cells.back()));
    }
    // With a longest cell text of 9 columns the width stays at 16, and 80 columns hold five cells.
    // The lower bound of one per row also keeps the remainder below from dividing by zero on a
    // narrow terminal.
    const size_t cell = std::max<size_t>(16, longest + 2);
    const size_t per_row = std::max<size_t>(1, static_cast<size_t>(terminal_width()) / cell);
    for (size_t i = 0; i < cells.size(); ++i) {
      // The last cell ends its line even when the row is not full, and a cell that ends a row gets
      // no padding.
      const bool last_in_row = (i + 1) % per_row == 0 || i + 1 == cells.size();
      put(cells[i]);
      if (last_in_row) {
        put(eol);
      } else {
        put(std::string(cell - text::screen_columns(cells[i]), ' '));
      }
    }
  } else {
    for (const Entry& e : found) {
      // Stays an empty string if the time cannot be converted, so the entry is still listed,
      // without a date.
      char when[32] = "";
      std::tm tm{};
      if (localtime_r(&e.mtime, &tm) != nullptr) std::strftime(when, sizeof when, "%Y-%m-%d  %H:%M", &tm);
      // The directory mark is padded by hand to the 14 columns that the size takes up.
      const std::string size = e.is_dir ? "<DIR>         " : format("%14s", thousands(e.size).c_str());
      put_line(std::string(when) + "  " + size + " " + printable(e.name));
    }
  }

  std::uint64_t free_bytes = 0;
  struct statvfs vfs {};
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize. The cast makes the
  // product 64 bits wide; if statvfs fails, 0 is shown.
  if (statvfs(dir.empty() ? "." : dir.c_str(), &vfs) == 0)
    free_bytes = static_cast<std::uint64_t>(vfs.f_bavail) * vfs.f_frsize;
  put_line(format("%9llu file(s) %15s bytes", static_cast<unsigned long long>(files),
                  thousands(bytes).c_str()));
  put_line(format("%9llu dir(s)  %15s bytes free", static_cast<unsigned long long>(dirs),
                  thousands(free_bytes).c_str()));
  return status_ok;
}

// ---- COPY --------------------------------------------------------------------------

enum class CopyOutcome { copied, onto_itself, failed };

// Looks at the owner's write bit alone, whoever runs the interpreter, so a file marked read-only
// is protected even from a user whom the system would let write to it.
bool read_only(unsigned mode) { return (mode & S_IWUSR) == 0; }

// Copies through a hidden file beside the destination, renamed over it only once every
// byte is written, so that a failure never leaves a half-written destination.
CopyOutcome copy_file(const std::string& source, const std::string& target) {
  struct stat src {};
  if (stat(source.c_str(), &src) != 0) {
    complain("File not found");
    return CopyOutcome::failed;
  }
  struct stat dst {};
  if (stat(target.c_str(), &dst) == 0) {
    // Device and inode together identify a file, so this also catches a hard link, a symbolic link
    // or another spelling of the same path.
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
      complain("File cannot be copied onto itself");
      return CopyOutcome::onto_itself;
    }
    // The final rename needs permission on the directory only and would replace a read-only file
    // without complaint, so the refusal has to come from here. Directories and devices are refused
    // as well.
    if (!S_ISREG(dst.st_mode) || read_only(dst.st_mode)) {
      complain("Access denied - " + printable(target));
      return CopyOutcome::failed;
    }
  }

  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    complain(errno == EACCES ? "Access denied - " + printable(source) : "File not found");
    return CopyOutcome::failed;
  }
  // An interrupted copy must not leave its hidden temporary behind.
  platform::AtomicFile out;
  // The source is already open at this point, so it must be closed on this way out.
  if (const int err = out.open(target, true); err != 0) {
    close(in);
    if (err == ENOENT || err == ENOTDIR) complain("Path not found");
    else if (err == EACCES || err == EPERM || err == EROFS) complain("Access denied - " + printable(target));
    else complain("File creation error - " + printable(target) + ": " + std::strerror(err));
    return CopyOutcome::failed;
  }

  // A null failure means that all is well so far. The loop leaves by break in each case, so that
  // the source is closed in one place and one message covers reading, writing and replacing.
  const char* failure = nullptr;
  int err = 0;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = read(in, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      // A signal before any data arrived is no error; the same read is tried again.
      if (errno == EINTR) continue;
      failure = "Read error";
      err = errno;
      break;
    }
    if ((err = out.write(buf.data(), static_cast<size_t>(n))) != 0) {
      failure = "Write error";
      break;
    }
  }
  close(in);

  if (failure == nullptr) {
    // The mask can only be read by setting it, so it is set to 0 and put back at once. It belongs
    // to the whole process, and the 0 must not be in force when a file is created.
    const mode_t mask = umask(0);
    umask(mask);
    // Only the permission bits are taken over, not set-user-ID and the like, and the owner may
    // always write unless the mask forbids it. A source of 0444 with a mask of 022 gives 0644.
    fchmod(out.fd(), ((src.st_mode & 0777) | S_IWUSR) & ~mask);
    // Set after the last write, since writing would move the modification time to now.
    const timespec times[2] = {tambrilo::AccessTime(src), tambrilo::ModifyTime(src)};
    futimens(out.fd(), times);
    // Comes last, so that mode and times are already right when the new file appears under its
    // final name.
    if ((err = out.commit()) != 0) failure = out.rename_failed() ? "Cannot replace destination" : "Write error";
  }
  if (failure != nullptr) {
    complain(std::string(failure) + " - " + printable(target) + ": " + std::strerror(err));
    return CopyOutcome::failed;
  }
  return CopyOutcome::copied;
}

int cmd_copy(const Words& args) {
  std::vector<const Word*> names;
  for (const Word& w : args) {
    if (is_switch(w, "YB")) continue;  // overwriting silently and binary copies are the default
    names.push_back(&w);
  }
  if (names.empty()) {
    complain("Required parameter missing");
    return status_failed;
  }
  if (names.size() > 2) {
    complain(too_many(*names[2]));
    return status_failed;
  }
  const std::string source_text = names[0]->text;
  // With one name given, the files go to the current directory.
  const std::string dest_text = names.size() > 1 ? names[1]->text : std::string(".");

  const PathParts src_parts = split_path(source_text);
  // From here on, each way out also prints the count of copied files, even when it is 0.
  if (src_parts.name.empty()) {
    complain("File not found");
    put_line(copied_line(0));
    return status_failed;
  }
  const Listing listing = list_directory(src_parts.dir, src_parts.name);
  if (listing.error != FsError::none) {
    complain(fs_message(listing.error));
    put_line(copied_line(0));
    return status_failed;
  }
  // Directories and special files that match are passed over silently; if nothing else matches,
  // the result is "File not found".
  std::vector<Entry> sources;
  for (const Entry& e : select(listing, src_parts.name))
    if (e.is_regular) sources.push_back(e);
  if (sources.empty()) {
    complain("File not found");
    put_line(copied_line(0));
    return status_failed;
  }

  const PathParts dest_parts = split_path(dest_text);
  // Wildcards in the destination make it a template for new names, so it is neither resolved nor
  // tested as a directory.
  const bool renaming = has_wildcards(dest_parts.name);
  const std::string dest = renaming ? dest_text : resolve_path(dest_text);
  const bool into_directory = !renaming && is_directory(dest);
  // Checked before the first copy, so that nothing is written when the files would land on top of
  // each other.
  if (!into_directory && !renaming && sources.size() > 1) {
    complain("Cannot copy several files onto one file - " + dest_text);
    put_line(copied_line(0));
    return status_failed;
  }

  // Names are shown whenever the source has wildcards, even if just one file matches.
  const bool show_names = has_wildcards(src_parts.name);
  unsigned copied = 0;
  bool failed = false;
  // Two sources may meet in one destination (F*.ROL to ?.BAK, or names that differ
  // only in case): only the first is tried, a later one would overwrite it.
  std::set<std::string> claimed;
  for (const Entry& e : sources) {
    const std::string source = join_path(src_parts.dir, e.name);
    // Within a directory the name given by resolve_name is used if there is one, else the source's
    // own. Without a directory, dest is the target itself, which is right for the single source
    // that can get this far.
    std::string target =
        into_directory ? join_path(dest, resolve_name(dest, e.name).value_or(e.name)) : dest;
    if (show_names) put_line(printable(source));
    if (renaming) {
      const std::string name = destination_name(dest_parts.name, e.name);
      // Such a result names no file, or names a directory, so this source is skipped and the
      // others still get their turn.
      if (name.empty() || name == "." || name == "..") {
        complain("Invalid destination name for " + printable(e.name) + " - " + printable(dest_parts.name));
        failed = true;
        continue;
      }
      target = join_path(dest_parts.dir, resolve_name(dest_parts.dir, name).value_or(name));
    }
    // The target is claimed before the copy is tried, so if the first source fails, a later one
    // with the same target is still refused.
    if (!claimed.insert(target).second) {
      complain("Cannot copy several files onto one file - " + printable(target));
      failed = true;
      continue;
    }
    // One failure does not stop the rest; it only turns the final status into failed.
    if (copy_file(source, target) == CopyOutcome::copied) {
      ++copied;
    } else {
      failed = true;
    }
  }
  put_line(copied_line(copied));
  return failed ? status_failed : status_ok;
}

// ---- DEL ---------------------------------------------------------------------------

// Asks until the answer is Y or N; false at end of input.
bool confirm(std::string_view question) {
  // Leaves only on a clear answer or at the end of input. The flush is needed because the question
  // has no line end and might otherwise stay in the buffer while the read waits.
  for (;;) {
    put(question);
    std::fflush(stdout);
    const auto answer = read_input_line(256);
    if (!answer) {
      put(eol);
      return false;
    }
    const auto p = answer->find_first_not_of(" \t");
    // True only for one character with nothing but blanks around it: in " n " the second search
    // finds nothing, in "no" it finds the o.
    if (p != std::string::npos && answer->find_first_not_of(" \t", p + 1) == std::string::npos) {
      const char c = (*answer)[p];
      if (c == 'Y' || c == 'y') return true;
      if (c == 'N' || c == 'n') return false;
    }
  }
}

// Complains unless the command was given exactly one word.
bool exactly_one(const Words& args) {
  if (args.empty()) {
    complain("Required parameter missing");
    return false;
  }
  if (args.size() > 1) {
    complain(too_many(args[1]));
    return false;
  }
  return true;
}

int cmd_del(const Words& args) {
  if (!exactly_one(args)) return status_failed;
  const PathParts parts = split_path(args[0].text);
  // Without a name there is nothing to match, so the directory is not read and no entry is
  // selected.
  const Listing listing = parts.name.empty() ? Listing{} : list_directory(parts.dir, parts.name);
  if (listing.error != FsError::none) {
    complain(fs_message(listing.error));
    return status_failed;
  }
  std::vector<Entry> victims;
  if (!parts.name.empty())
    for (const Entry& e : select(listing, parts.name))
      if (e.is_regular) victims.push_back(e);
  if (victims.empty()) {
    complain("File not found");
    return status_failed;
  }
  // Comes after the check for victims, so an empty directory is reported without a question.
  if (is_all_files(parts.name) &&
      !confirm("All files in directory will be deleted! Are you sure (Y/N)?"))
    return status_failed;

  bool failed = false;
  for (const Entry& e : victims) {
    const std::string path = join_path(parts.dir, e.name);
    // Has to be tested by hand, because unlink pays no attention to the mode of the file itself.
    if (read_only(e.mode)) {
      complain("Access denied - " + printable(path));
      failed = true;
      continue;
    }
    if (unlink(path.c_str()) != 0) {
      // Kept before other calls can overwrite errno; the choice of message and strerror both need
      // it.
      const int err = errno;
      complain(err == EACCES || err == EPERM || err == EROFS
                   ? "Access denied - " + printable(path)
                   : "Cannot delete " + printable(path) + ": " + std::strerror(err));
      failed = true;
    }
  }
  return failed ? status_failed : status_ok;
}

// ---- the small ones ----------------------------------------------------------------

int cmd_cd(const Words& args) {
  if (args.empty()) {
    put_line(printable(current_directory()));
    return status_ok;
  }
  if (args.size() > 1) {
    complain(too_many(args[1]));
    return status_failed;
  }
  const std::string target = resolve_path(args[0].text);
  // chdir can fail where stat succeeded, for want of search permission for example, so both must
  // pass.
  if (!is_directory(target) || chdir(target.c_str()) != 0) {
    complain("Invalid directory");
    return status_failed;
  }
  return status_ok;
}

int cmd_type(const Words& args) {
  if (!exactly_one(args)) return status_failed;
  const std::string path = resolve_path(args[0].text);
  struct stat st {};
  if (stat(path.c_str(), &st) != 0) {
    complain("File not found");
    return status_failed;
  }
  // The test comes before open because opening a FIFO would block until something writes to it. A
  // directory gets -1 here and so is reported as access denied.
  const int fd = S_ISREG(st.st_mode) ? open(path.c_str(), O_RDONLY | O_CLOEXEC) : -1;
  if (fd < 0) {
    complain("Access denied - " + printable(path));
    return status_failed;
  }
  std::fflush(stdout);
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = read(fd, buf.data(), buf.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    std::fwrite(buf.data(), 1, static_cast<size_t>(n), stdout);
  }
  close(fd);
  return status_ok;
}

// ---- outside programs --------------------------------------------------------------

int run_program(const std::string& path, const Words& words) {
  platform::SpawnOptions options;
  options.program = path;
  // The first word goes in as argv[0] just as it was typed, while path tells which file to run.
  for (const Word& w : words) options.argv.push_back(w.text);

  // The program shares the terminal: a break typed while it runs is its business, so
  // the interpreter ignores SIGINT and SIGQUIT meanwhile and gives the program back the
  // dispositions that the interpreter itself was started with.
  std::fflush(stdout);
  std::fflush(stderr);
  const platform::SpawnResult r = platform::spawn_and_wait(options);
  if (r.start_error != 0) {
    complain("Cannot run " + printable(words[0].text) + ": " + std::strerror(r.start_error));
    return status_cannot_run;
  }
  // A negative status is no exit code, so it is reported like a program that could not be run.
  return r.status < 0 ? status_cannot_run : r.status;
}

}  // namespace

int Interpreter::run(std::string_view line) {
  // Stored only after dispatch returns, so that during the command last_status_ still holds the
  // result of the line before.
  last_status_ = dispatch(line);
  std::fflush(stdout);
  return last_status_;
}

int Interpreter::dispatch(std::string_view line) {
  const ParsedLine parsed = parse_line(line);
  if (parsed.error != LineError::none) {
    complain(describe(parsed));
    return status_failed;
  }
  // A line without words leaves the earlier status as it was.
  if (parsed.words.empty()) return last_status_;

  const Word& first = parsed.words.front();
  // Built-in commands get the words after the name, while a program gets them all.
  const Words args(parsed.words.begin() + 1, parsed.words.end());
  const std::string name = ascii_upper(first.text);
  const char* path_env = std::getenv("PATH");
  const Resolution r = resolve_command(first.text, path_env ? path_env : "");

  // A name that resolves as internal but matches none of these tests falls through to "Bad command
  // or file name".
  if (r.kind == CommandKind::internal) {
    if (name == "DIR") return cmd_dir(args);
    if (name == "COPY") return cmd_copy(args);
    if (name == "DEL" || name == "ERASE") return cmd_del(args);
    if (name == "CD" || name == "CHDIR") return cmd_cd(args);
    if (name == "TYPE") return cmd_type(args);
    if (name == "EXIT") {
      // Only sets the flag, and returns the status of the command before it rather than one of its
      // own.
      exit_requested_ = true;
      return last_status_;
    }
    if (name == "ECHO") {
      // Takes the raw line instead of the words, so quotes and spacing come out as typed. "ECHO
      // hi" with two blanks prints one blank and hi; ECHO alone prints an empty line.
      std::string_view rest = line.substr(first.end);
      if (!rest.empty()) rest.remove_prefix(1);  // the one blank that ends the name
      put_line(rest);
      return status_ok;
    }
    if (name == "VER") {
      put_line("TAMBRILO command interpreter version " TAMBRILO_VERSION);
      return status_ok;
    }
    if (name == "CLS") {
      // Moves the cursor home and clears the screen. Sent only to a terminal, so that the codes do
      // not end up in a file or a pipe.
      if (isatty(STDOUT_FILENO)) put("\x1b[H\x1b[2J");
      return status_ok;
    }
  }
  if (r.kind == CommandKind::program) return run_program(r.path, parsed.words);
  complain("Bad command or file name");
  return status_not_found;
}

std::optional<std::string> read_input_line(size_t limit) {
  std::string line;
  bool any = false;
  for (;;) {
    char c = 0;
    const ssize_t n = read(STDIN_FILENO, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    // Set for a line end too, which is how an empty line differs from the end of input.
    any = true;
    if (c == '\n') break;
    // Bytes past the limit are read but dropped, so the next call starts on a new line. With a
    // limit of 256, at most 257 bytes are kept, and the extra one shows that the line was too
    // long.
    if (line.size() <= limit) line.push_back(c);
  }
  if (!any) return std::nullopt;
  // Removes one CR at most; others within the line stay.
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

}  // namespace doscmd
