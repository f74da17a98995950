// DEL and ERASE: the matching regular files, after a question when the pattern means
// every file.
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "commands.h"
#include "input.h"
#include "interpreter.h"
#include "pattern.h"

namespace doscmd {
namespace {

// Asks until the answer is Y or N; false at end of input.
bool confirm(std::string_view question) {
  for (;;) {
    put(question);
    std::fflush(stdout);
    const auto answer = read_input_line(256);
    if (!answer) {
      put(eol);
      return false;
    }
    const auto p = answer->find_first_not_of(" \t");
    if (p != std::string::npos && answer->find_first_not_of(" \t", p + 1) == std::string::npos) {
      const char c = (*answer)[p];
      if (c == 'Y' || c == 'y') return true;
      if (c == 'N' || c == 'n') return false;
    }
  }
}

}  // namespace

int cmd_del(const Call& call) {
  const Words& args = call.args;
  if (!exactly_one(args)) return status_failed;
  const PathParts parts = split_path(args[0].text);
  const Listing listing = parts.name.empty() ? Listing{} : list_directory(parts.dir, parts.name);
  if (!listed(listing)) return status_failed;
  std::vector<Entry> victims;
  if (!parts.name.empty())
    for (const Entry& e : select(listing, parts.name))
      if (e.is_regular) victims.push_back(e);
  if (victims.empty()) {
    complain("File not found");
    return status_failed;
  }
  if (is_all_files(parts.name) &&
      !confirm("All files in directory will be deleted! Are you sure (Y/N)?"))
    return status_failed;

  bool failed = false;
  for (const Entry& e : victims) {
    const std::string path = join_path(parts.dir, e.name);
    if (read_only(e.mode)) {
      complain(access_denied(path));
      failed = true;
      continue;
    }
    if (unlink(path.c_str()) != 0) {
      const int err = errno;
      complain(is_access_error(err) ? access_denied(path)
                                    : "Cannot delete " + printable(path) + ": " + std::strerror(err));
      failed = true;
    }
  }
  return failed ? status_failed : status_ok;
}

}  // namespace doscmd
