// COPY: one file onto a file or into a directory, or several under wildcard names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "commands.h"
#include "file_time.h"
#include "input.h"
#include "interpreter.h"
#include "pattern.h"
#include "platform/atomic_file.h"
#include "platform/resolve.h"

namespace doscmd {
namespace {

enum class CopyOutcome { copied, onto_itself, failed };

std::string copied_line(unsigned count) { return format("%9u file(s) copied", count); }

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
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
      complain("File cannot be copied onto itself");
      return CopyOutcome::onto_itself;
    }
    if (!S_ISREG(dst.st_mode) || read_only(dst.st_mode)) {
      complain(access_denied(target));
      return CopyOutcome::failed;
    }
  }

  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    complain(errno == EACCES ? access_denied(source) : "File not found");
    return CopyOutcome::failed;
  }
  // An interrupted copy must not leave its hidden temporary behind.
  platform::AtomicFile out;
  if (const int err = out.open(target, true); err != 0) {
    close(in);
    if (err == ENOENT || err == ENOTDIR) complain("Path not found");
    else if (is_access_error(err)) complain(access_denied(target));
    else complain("File creation error - " + printable(target) + ": " + std::strerror(err));
    return CopyOutcome::failed;
  }

  const char* failure = nullptr;
  int err = 0;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = read_some(in, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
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
    const mode_t mask = umask(0);
    umask(mask);
    fchmod(out.fd(), ((src.st_mode & 0777) | S_IWUSR) & ~mask);
    const timespec times[2] = {tambrilo::AccessTime(src), tambrilo::ModifyTime(src)};
    futimens(out.fd(), times);
    if ((err = out.commit()) != 0) failure = out.rename_failed() ? "Cannot replace destination" : "Write error";
  }
  if (failure != nullptr) {
    complain(std::string(failure) + " - " + printable(target) + ": " + std::strerror(err));
    return CopyOutcome::failed;
  }
  return CopyOutcome::copied;
}

// Every refusal before the first copy still ends with the count.
int nothing_copied(std::string_view message) {
  complain(message);
  put_line(copied_line(0));
  return status_failed;
}

}  // namespace

int cmd_copy(const Call& call) {
  std::vector<const Word*> names;
  for (const Word& w : call.args) {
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
  const std::string dest_text = names.size() > 1 ? names[1]->text : std::string(".");

  const PathParts src_parts = split_path(source_text);
  if (src_parts.name.empty()) return nothing_copied("File not found");
  const Listing listing = list_directory(src_parts.dir, src_parts.name);
  if (!listed(listing)) {
    put_line(copied_line(0));
    return status_failed;
  }
  std::vector<Entry> sources;
  for (const Entry& e : select(listing, src_parts.name))
    if (e.is_regular) sources.push_back(e);
  if (sources.empty()) return nothing_copied("File not found");

  const PathParts dest_parts = split_path(dest_text);
  const bool renaming = has_wildcards(dest_parts.name);
  const std::string dest = renaming ? dest_text : resolve_path(dest_text);
  const bool into_directory = !renaming && is_directory(dest);
  if (!into_directory && !renaming && sources.size() > 1)
    return nothing_copied("Cannot copy several files onto one file - " + dest_text);

  const bool show_names = has_wildcards(src_parts.name);
  unsigned copied = 0;
  bool failed = false;
  // Two sources may meet in one destination (F*.ROL to ?.BAK, or names that differ
  // only in case): only the first is tried, a later one would overwrite it.
  std::set<std::string> claimed;
  for (const Entry& e : sources) {
    const std::string source = join_path(src_parts.dir, e.name);
    std::string target =
        into_directory ? join_path(dest, platform::resolve_name(dest, e.name).value_or(e.name)) : dest;
    if (show_names) put_line(printable(source));
    if (renaming) {
      const std::string name = destination_name(dest_parts.name, e.name);
      if (name.empty() || name == "." || name == "..") {
        complain("Invalid destination name for " + printable(e.name) + " - " + printable(dest_parts.name));
        failed = true;
        continue;
      }
      target = join_path(dest_parts.dir, platform::resolve_name(dest_parts.dir, name).value_or(name));
    }
    if (!claimed.insert(target).second) {
      complain("Cannot copy several files onto one file - " + printable(target));
      failed = true;
      continue;
    }
    if (copy_file(source, target) == CopyOutcome::copied) {
      ++copied;
    } else {
      failed = true;
    }
  }
  put_line(copied_line(copied));
  return failed ? status_failed : status_ok;
}

}  // namespace doscmd
