// COPY: one file onto a file or into a directory, or several under wildcard names.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "platform/atomic_file.h"
#include "platform/file_time.h"
#include "platform/resolve.h"
#include "shell/commands.h"
#include "shell/input.h"
#include "shell/interpreter.h"
#include "shell/pattern.h"

namespace tambrilo::doscmd {
namespace {

// Carries out COPY: CmdCopy takes a source and an optional destination from the words, expands the
// source's wildcards in its directory, works out a target for each file and hands each pair to
// CopyOneFile. Trouble with one file is reported and the loop goes on, but the final status is
// then a failure. The count of copied files closes the output, also as 0 when the source or
// destination is refused; a missing or surplus parameter ends without it.
enum class CopyOutcome { Copied, OntoItself, Failed };

std::string CopiedLine(unsigned count) { return Format("%9u file(s) copied", count); }

// Copies through a hidden file beside the destination, renamed over it only once every
// byte is written, so that a failure never leaves a half-written destination.
CopyOutcome CopyOneFile(const std::string& source, const std::string& target) {
  struct stat src {};
  if (stat(source.c_str(), &src) != 0) {
    Complain("File not found");
    return CopyOutcome::Failed;
  }
  struct stat dst {};
  // A failing stat is taken to mean that there is no destination yet; other causes come to light
  // when the temporary is opened.
  if (stat(target.c_str(), &dst) == 0) {
    // Device and inode identify the file itself, so another spelling, a hard link or a symbolic
    // link to the source is caught too.
    if (dst.st_dev == src.st_dev && dst.st_ino == src.st_ino) {
      Complain("File cannot be copied onto itself");
      return CopyOutcome::OntoItself;
    }
    // This has to be asked here, because a rename needs rights on the directory only and would
    // replace a read-only file.
    if (!S_ISREG(dst.st_mode) || ReadOnly(dst.st_mode)) {
      Complain(AccessDenied(target));
      return CopyOutcome::Failed;
    }
  }

  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) {
    Complain(errno == EACCES ? AccessDenied(source) : "File not found");
    return CopyOutcome::Failed;
  }
  // An interrupted copy must not leave its hidden temporary behind.
  platform::AtomicFile out;
  if (const int err = out.Open(target, true); err != 0) {
    close(in);
    if (err == ENOENT || err == ENOTDIR) Complain("Path not found");
    else if (IsAccessError(err)) Complain(AccessDenied(target));
    else Complain("File creation error - " + Printable(target) + ": " + std::strerror(err));
    return CopyOutcome::Failed;
  }

  const char* failure = nullptr;
  int err = 0;
  std::vector<char> buf(1 << 16);
  for (;;) {
    const ssize_t n = ReadSome(in, buf.data(), buf.size());
    if (n == 0) break;
    if (n < 0) {
      failure = "Read error";
      // Saved at once, since the close below may change errno.
      err = errno;
      break;
    }
    if ((err = out.Write(buf.data(), static_cast<size_t>(n))) != 0) {
      failure = "Write error";
      break;
    }
  }
  close(in);

  if (failure == nullptr) {
    // The mask can only be read by setting it, so it is set to 0 and put straight back. It is
    // needed because fchmod, unlike open, does not apply it.
    const mode_t mask = umask(0);
    umask(mask);
    // The owner may write to the copy even if the source is read-only: 0444 under a mask of 022
    // becomes 0644.
    fchmod(out.Fd(), ((src.st_mode & 0777) | S_IWUSR) & ~mask);
    const timespec times[2] = {platform::AccessTime(src), platform::ModifyTime(src)};
    // Set after the last write, which would change the modification time, and before Commit, so
    // that the file appears under its final name with mode and times in place.
    futimens(out.Fd(), times);
    if ((err = out.Commit()) != 0)
      failure = out.RenameFailed() ? "Cannot replace destination" : "Write error";
  }
  if (failure != nullptr) {
    Complain(std::string(failure) + " - " + Printable(target) + ": " + std::strerror(err));
    return CopyOutcome::Failed;
  }
  return CopyOutcome::Copied;
}

// Every refusal before the first copy still ends with the count.
int NothingCopied(std::string_view message) {
  Complain(message);
  PutLine(CopiedLine(0));
  return kStatusFailed;
}

}  // namespace

int CmdCopy(const Call& call) {
  std::vector<const Word*> names;
  for (const Word& w : call.args) {
    if (IsSwitch(w, "YB")) continue;  // overwriting silently and binary copies are the default
    names.push_back(&w);
  }
  if (names.empty()) {
    Complain("Required parameter missing");
    return kStatusFailed;
  }
  if (names.size() > 2) {
    Complain(TooMany(*names[2]));
    return kStatusFailed;
  }
  const std::string sourceText = names[0]->text;
  // With one name given, the copy goes to the current directory.
  const std::string destText = names.size() > 1 ? names[1]->text : std::string(".");

  const PathParts srcParts = SplitPath(platform::ResolvePath(sourceText).value_or(sourceText));
  if (srcParts.name.empty()) return NothingCopied("File not found");
  const Listing listing = ListDirectory(srcParts.dir, srcParts.name);
  if (!Listed(listing)) {
    PutLine(CopiedLine(0));
    return kStatusFailed;
  }
  std::vector<Entry> sources;
  // Directories and devices that match are passed over without a message; if nothing else matches,
  // the result is "File not found".
  for (const Entry& e : Select(listing, srcParts.name))
    if (e.isRegular) sources.push_back(e);
  if (sources.empty()) return NothingCopied("File not found");

  const PathParts destParts = SplitPath(platform::ResolvePath(destText).value_or(destText));
  // With wildcards in the last part, each target name is made from the source's name in the loop,
  // and the destination is not tested for being a directory.
  const bool renaming = HasWildcards(destParts.name);
  const std::string dest = renaming ? destText : platform::ResolvePath(destText).value_or(destText);
  const bool intoDirectory = !renaming && IsDirectory(dest);
  if (!intoDirectory && !renaming && sources.size() > 1)
    return NothingCopied("Cannot copy several files onto one file - " + destText);

  const bool showNames = HasWildcards(srcParts.name);
  unsigned copied = 0;
  bool failed = false;
  // Two sources may meet in one destination (F*.ROL to ?.BAK, or names that differ
  // only in case): only the first is tried, a later one would overwrite it.
  std::set<std::string> claimed;
  for (const Entry& e : sources) {
    const std::string source = JoinPath(srcParts.dir, e.name);
    std::string target =
        intoDirectory ? JoinPath(dest, platform::ResolveName(dest, e.name).value_or(e.name)) : dest;
    if (showNames) PutLine(Printable(source));
    if (renaming) {
      const std::string name = DestinationName(destParts.name, e.name);
      // An empty name, "." or ".." would stand for a directory and not for a file in it.
      if (name.empty() || name == "." || name == "..") {
        Complain("Invalid destination name for " + Printable(e.name) + " - " + Printable(destParts.name));
        failed = true;
        continue;
      }
      target = JoinPath(destParts.dir, platform::ResolveName(destParts.dir, name).value_or(name));
    }
    // The claim is made before the copy and stays if that copy fails, so a later source does not
    // take the first one's place.
    if (!claimed.insert(target).second) {
      Complain("Cannot copy several files onto one file - " + Printable(target));
      failed = true;
      continue;
    }
    // A file that would be copied onto itself counts as a failure too. With three sources and one
    // refused, the output ends with 2 files copied and the status is kStatusFailed.
    if (CopyOneFile(source, target) == CopyOutcome::Copied) {
      ++copied;
    } else {
      failed = true;
    }
  }
  PutLine(CopiedLine(copied));
  return failed ? kStatusFailed : kStatusOk;
}

}  // namespace tambrilo::doscmd
