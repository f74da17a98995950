// The internal commands' output and the messages they share.
#include <cerrno>
#include <cstdio>
#include <string>

#include "commands.h"
#include "interpreter.h"
#include "visible.h"

namespace doscmd {

void put(std::string_view text) {
  std::fwrite(text.data(), 1, text.size(), stdout);
}

void put_line(std::string_view text) {
  put(text);
  put(eol);
}

// Standard output is flushed first so that the screen shows both streams in the order
// they were written.
void complain(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fwrite(eol.data(), 1, eol.size(), stderr);
  std::fflush(stderr);
}

// Names on disk may hold any byte but '/' and NUL: shown without control characters,
// so that a file name cannot send escape sequences to the terminal.
std::string printable(std::string_view name) { return text::Visible(name); }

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

std::string too_many(const Word& w) { return "Too many parameters - " + w.text; }

std::string access_denied(std::string_view path) { return "Access denied - " + printable(path); }

bool is_access_error(int err) { return err == EACCES || err == EPERM || err == EROFS; }

bool listed(const Listing& listing) {
  if (listing.error == FsError::none) return true;
  complain(listing.error == FsError::access_denied ? "Access denied" : "Path not found");
  return false;
}

bool at_most_one(const Words& args) {
  if (args.size() <= 1) return true;
  complain(too_many(args[1]));
  return false;
}

bool exactly_one(const Words& args) {
  if (!args.empty()) return at_most_one(args);
  complain("Required parameter missing");
  return false;
}

}  // namespace doscmd
