#include "texts.h"

#include "command.h"

Text ListingCommand(const Extensions& ext) { return "DIR " + ext.source + " /w"; }

Text CopyCommand(const Text& baseName, const Extensions& ext) {
  return "COPY " + baseName + ext.source + " " + baseName + ext.work;
}

Text ConvertCommand(const Text& baseName, const Extensions& ext) {
  return "ROL2CMF " + baseName + ext.work + " /B1238.BNK";
}

Text CleanUpCommand(const Extensions& ext) { return "del *" + ext.work; }

Text DeleteCommand(const Text& baseName, const Extensions& ext) { return "DEL " + baseName + ext.source; }

Text CompletionLine(const Text& baseName, const Extensions& ext) {
  return texts::kCompleteFirst + baseName + ext.target + texts::kCompleteLast;
}

Text FailureLine(const Text& baseName, const Extensions& ext) {
  return texts::kFailedFirst + baseName + ext.target + texts::kFailedLast;
}

bool NameIsSafe(const Text& baseName) {
  static constexpr char kSpecial[] = "\"*?<>|&^%+;=,";
  for (unsigned char c : baseName) {
    if (c < 0x20 || c == 0x7F || c == ' ') return false;
    for (const char* s = kSpecial; *s; ++s)
      if (c == static_cast<unsigned char>(*s)) return false;
  }
  return true;
}

bool NameFitsCycle(const Text& baseName, const Extensions& ext) {
  for (const Text& line : {CopyCommand(baseName, ext), ConvertCommand(baseName, ext), CleanUpCommand(ext),
                           DeleteCommand(baseName, ext)})
    if (!CommandFits(line)) return false;
  return true;
}
