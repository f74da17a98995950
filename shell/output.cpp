// The internal commands' output and the messages they share.
#include <cerrno>
#include <cstdio>
#include <string>

#include "shell/commands.h"
#include "shell/interpreter.h"
#include "text/visible.h"

namespace tambrilo::doscmd {

void Put(std::string_view text) { std::fwrite(text.data(), 1, text.size(), stdout); }

void PutLine(std::string_view text) {
  Put(text);
  Put(kLineEnd);
}

// Standard output is flushed first so that the screen shows both streams in the order
// they were written.
void Complain(std::string_view text) {
  std::fflush(stdout);
  std::fwrite(text.data(), 1, text.size(), stderr);
  std::fwrite(kLineEnd.data(), 1, kLineEnd.size(), stderr);
  std::fflush(stderr);
}

// Names on disk may hold any byte but '/' and NUL: shown without control characters,
// so that a file name cannot send escape sequences to the terminal.
std::string Printable(std::string_view name) { return text::Visible(name); }

std::string Thousands(std::uint64_t value) {
  std::string digits = std::to_string(value);
  std::string out;
  const size_t n = digits.size();
  for (size_t i = 0; i < n; ++i) {
    if (i != 0 && (n - i) % 3 == 0) out.push_back(',');
    out.push_back(digits[i]);
  }
  return out;
}

std::string TooMany(const Word& w) { return "Too many parameters - " + w.text; }

std::string AccessDenied(std::string_view path) { return "Access denied - " + Printable(path); }

bool IsAccessError(int err) { return err == EACCES || err == EPERM || err == EROFS; }

bool Listed(const Listing& listing) {
  if (listing.error == FsError::None) return true;
  Complain(listing.error == FsError::AccessDenied ? "Access denied" : "Path not found");
  return false;
}

bool AtMostOne(const Words& args) {
  if (args.size() <= 1) return true;
  Complain(TooMany(args[1]));
  return false;
}

bool ExactlyOne(const Words& args) {
  if (!args.empty()) return AtMostOne(args);
  Complain("Required parameter missing");
  return false;
}

}  // namespace tambrilo::doscmd
