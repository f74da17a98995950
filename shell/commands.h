// What the internal commands share, inside doscmd_core: the table that names them (one
// table for both "is this word an internal command?" and running it), the call each
// handler gets, and the helpers for their output and messages.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "shell/line.h"
#include "shell/names.h"

namespace tambrilo::doscmd {

using Words = std::vector<Word>;

// What a handler gets: the words after the command's name, and for the few that need
// them the line as typed and the interpreter's state.
struct Call {
  std::string_view line;  // the whole line, for ECHO's text as typed
  const Word& name;       // the command word itself
  const Words& args;      // the words after it
  int lastStatus;         // the status of the line before
  bool& exitRequested;    // set by EXIT
};

using Handler = int (*)(const Call&);

struct Command {
  std::string_view name;  // in upper case; typed in any case
  Handler run;
};

// The internal command that `name` names (ASCII letter case ignored), or nullptr.
const Command* FindInternal(std::string_view name);

// The handlers, a file for each group.
int CmdDir(const Call& call);   // dir.cpp
int CmdCopy(const Call& call);  // copy.cpp
int CmdDel(const Call& call);   // del.cpp
int CmdCd(const Call& call);    // files_small.cpp
int CmdType(const Call& call);
int CmdEcho(const Call& call);  // small.cpp
int CmdCls(const Call& call);
int CmdVer(const Call& call);
int CmdExit(const Call& call);

// Starts the program at `path` with `words` as its arguments (the command word first)
// and waits for it; its status (external.cpp).
int RunProgram(const std::string& path, const Words& words);

// ---- output and messages (output.cpp) ----------------------------------------------

void Put(std::string_view text);
void PutLine(std::string_view text);
// An error message, on standard error after whatever is pending on standard output.
void Complain(std::string_view text);

// A name as the screen may show it: without control characters (text::Visible).
std::string Printable(std::string_view name);
// 1234567 as "1,234,567".
std::string Thousands(std::uint64_t value);

// printf into a string (at most 511 bytes: the lines it makes are short).
std::string Format(const char* fmt, auto... args) {
  char buf[512];
  const int n = std::snprintf(buf, sizeof buf, fmt, args...);
  if (n < 0) return {};
  return std::string(buf, std::min(static_cast<size_t>(n), sizeof buf - 1));
}

std::string TooMany(const Word& w);
std::string AccessDenied(std::string_view path);
// Whether a failure to write or remove a file is the DOS "Access denied".
bool IsAccessError(int err);

// Complains when the folder could not be read; true when it was.
bool Listed(const Listing& listing);

// Complain unless the command was given at most / exactly one word.
bool AtMostOne(const Words& args);
bool ExactlyOne(const Words& args);

}  // namespace tambrilo::doscmd
