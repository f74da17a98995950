/*
 * Joins a typed name with the extensions into the command lines and messages of a conversion
 * cycle, and decides whether that name may be used in them. The builders neither quote nor check
 * the name, so NameIsSafe and NameFitsCycle have to pass before a line built from it is run.
 * Nothing is run or stored here; the dialogue runs or prints the results.
 */
#include "dialogue/texts.h"

#include "platform/ascii.h"
#include "process/command.h"

namespace tambrilo {

Text ListingCommand(const Extensions& ext, ShellDialect dialect) {
  return (dialect == ShellDialect::WindowsCmd ? "DIR *" : "DIR ") + ext.source + " /w";
}

Text CopyCommand(const Text& baseName, const Extensions& ext) {
  return "COPY " + baseName + ext.source + " " + baseName + ext.work;
}

Text ConvertCommand(const Text& baseName, const Extensions& ext) {
  return texts::kConverter + " " + baseName + ext.work + " /B1238.BNK";
}

Text CleanUpCommand(const Text& baseName, const Extensions& ext, ShellDialect dialect) {
  // For SONG this is "del SONG.XXX" under WindowsCmd and "del *.XXX" otherwise, which takes every
  // working copy in the current folder.
  return "del " + (dialect == ShellDialect::WindowsCmd ? baseName : Text("*")) + ext.work;
}

Text DeleteCommand(const Text& baseName, const Extensions& ext) { return "DEL " + baseName + ext.source; }

Text CompletionLine(const Text& baseName, const Extensions& ext) {
  return texts::kCompleteFirst + baseName + ext.target + texts::kCompleteLast;
}

Text PlantedLine(const Text& found, const Text& program) {
  return found + " in this folder would run in place of " + program + ".";
}

Text FailureLine(const Text& baseName, const Extensions& ext) {
  return texts::kFailedFirst + baseName + ext.target + texts::kFailedLast;
}

Text FolderCleanUpCommand(const Text& baseName, const Extensions& ext, ShellDialect dialect) {
  if (dialect == ShellDialect::WindowsCmd || !HasFolderPart(baseName)) return {};
  return "del " + baseName + ext.work;
}

bool HasFolderPart(const Text& baseName) { return baseName.find_first_of("/\\:") != Text::npos; }

Text CopyChangedLine(const Text& baseName, const Extensions& ext) {
  return baseName + ext.work + " changed while it was converted; " + baseName + ext.target + " may not be " +
         baseName + ".";
}

Text SongChangedLine(const Text& baseName, const Extensions& ext) {
  return baseName + ext.source + " changed after it was converted; it was not deleted.";
}

bool NameIsSafe(const Text& baseName) {
  static constexpr char kSpecial[] = "\"*?<>|&^%+;=,";
  // Unsigned, so that bytes from 0x80 up pass; as negative chars they would fall below 0x20 and be
  // refused.
  for (unsigned char c : baseName) {
    if (c < 0x20 || c == 0x7F || c == ' ') return false;
    for (const char* s = kSpecial; *s; ++s)
      if (c == static_cast<unsigned char>(*s)) return false;
  }
  return !IsDeviceName(baseName);
}

bool IsDeviceName(const Text& baseName) {
  const size_t slash = baseName.find_last_of("/\\:");
  const Text leaf = slash == Text::npos ? baseName : baseName.substr(slash + 1);
  // Cuts at the first dot: "songs/con.old.x" gives the leaf "con.old.x" and the stem "con".
  const Text stem = leaf.substr(0, leaf.find('.'));
  for (const char* device : {"CON", "PRN", "AUX", "NUL"})
    if (platform::AsciiIEquals(stem, device)) return true;
  // The size test comes first, so stem[3] exists; COM10 has five characters and is no device.
  return stem.size() == 4 && stem[3] >= '1' && stem[3] <= '9' &&
         (platform::AsciiIEquals(stem.substr(0, 3), "COM") ||
          platform::AsciiIEquals(stem.substr(0, 3), "LPT"));
}

bool NameFitsCycle(const Text& baseName, const Extensions& ext) {
  // Uses the cycle's own builders and default dialect, so the lines measured are the lines run.
  for (const Text& line :
       {CopyCommand(baseName, ext), ConvertCommand(baseName, ext), CleanUpCommand(baseName, ext),
        FolderCleanUpCommand(baseName, ext), DeleteCommand(baseName, ext)})
    if (!CommandFits(line)) return false;
  return true;
}

}  // namespace tambrilo
