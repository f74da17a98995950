// DEL and ERASE: the matching regular files, after a question when the pattern means
// every file.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "platform/resolve.h"
#include "shell/commands.h"
#include "shell/input.h"
#include "shell/interpreter.h"
#include "shell/pattern.h"

namespace tambrilo::doscmd {
namespace {

// Asks until the answer is Y or N; false at end of input.
bool Confirm(std::string_view question) {
  for (;;) {
    Put(question);
    std::fflush(stdout);
    const auto answer = ReadInputLine(256);
    if (!answer) {
      // Input ended on the question's own line, so that line is finished before the refusal.
      Put(kLineEnd);
      return false;
    }
    const auto p = answer->find_first_not_of(" \t");
    // The answer must be a single non-blank character: " y " counts, while "yes" or an empty line
    // brings the question again.
    if (p != std::string::npos && answer->find_first_not_of(" \t", p + 1) == std::string::npos) {
      const char c = (*answer)[p];
      if (c == 'Y' || c == 'y') return true;
      if (c == 'N' || c == 'n') return false;
    }
  }
}

}  // namespace

int CmdDel(const Call& call) {
  const Words& args = call.args;
  if (!ExactlyOne(args)) return kStatusFailed;
  const PathParts parts = SplitPath(platform::ResolvePath(args[0].text).value_or(args[0].text));
  // A path ending in "/" has no name to match; the empty Listing carries no error, so such a path
  // ends at "File not found" below.
  const Listing listing = parts.name.empty() ? Listing{} : ListDirectory(parts.dir, parts.name);
  if (!Listed(listing)) return kStatusFailed;
  std::vector<Entry> victims;
  if (!parts.name.empty())
    for (const Entry& e : Select(listing, parts.name))
      if (e.isRegular) victims.push_back(e);
  if (victims.empty()) {
    Complain("File not found");
    return kStatusFailed;
  }
  // Asked only once something is known to match; a refusal returns before the first unlink.
  if (IsAllFiles(parts.name) && !Confirm("All files in directory will be deleted! Are you sure (Y/N)?"))
    return kStatusFailed;

  bool failed = false;
  for (const Entry& e : victims) {
    const std::string path = JoinPath(parts.dir, e.name);
    // unlink goes by the directory's permissions, not the file's, so without this test a read-only
    // file could be deleted.
    if (ReadOnly(e.mode)) {
      Complain(AccessDenied(path));
      failed = true;
      continue;
    }
    if (unlink(path.c_str()) != 0) {
      // Kept at once, since building and printing the message may change errno.
      const int err = errno;
      Complain(IsAccessError(err) ? AccessDenied(path)
                                  : "Cannot delete " + Printable(path) + ": " + std::strerror(err));
      failed = true;
    }
  }
  return failed ? kStatusFailed : kStatusOk;
}

}  // namespace tambrilo::doscmd
