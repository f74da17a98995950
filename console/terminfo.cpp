// Kept apart: <term.h> defines macros named like ordinary words (lines, columns, ...).
#include <curses.h>
#include <term.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "console/sequences.h"

namespace tambrilo {

namespace {

bool Loaded() {
  static const bool loaded = [] {
    int err = 0;
    return setupterm(nullptr, STDOUT_FILENO, &err) == OK ||
           setupterm(nullptr, STDIN_FILENO, &err) == OK;
  }();
  return loaded;
}

std::string* sink = nullptr;
int Collect(int c) {
  sink->push_back(static_cast<char>(c));
  return c;
}

std::string Expand(const char* s) {
  std::string out;
  sink = &out;
  tputs(s, 1, Collect);
  sink = nullptr;
  return out;
}

char* Lookup(const char* name) {
  if (!Loaded()) return nullptr;
  char* s = tigetstr(const_cast<char*>(name));
  if (s == nullptr || s == reinterpret_cast<char*>(-1)) return nullptr;
  return s;
}

}  // namespace

// A known terminal without the capability gets nothing: ANSI is for unknown ones only.
std::string Capability(const char* name, const char* fallback) {
  if (!Loaded()) return fallback;
  char* s = Lookup(name);
  return s ? Expand(s) : std::string();
}

std::string Capability(const char* name, const char* fallback, int arg) {
  char* s = Lookup(name);
  if (s) return Expand(tiparm(s, arg));
  if (Loaded()) return {};
  char buf[32];
  std::snprintf(buf, sizeof buf, fallback, arg);
  return buf;
}

}  // namespace tambrilo
