// The dialogue's own texts and the command lines it composes.
#pragma once
#include <array>

#include "text/text.h"

namespace tambrilo {

namespace texts {
inline const Text kRule = Text(11, ' ') + Text(58, '=');
inline const std::array<Text, 7> kBanner = {
    kRule,
    Text(),
    Text(),
    Text(15, ' ') + "ROL2CMF and 1238.BNK are needed to use this program.",
    Text(20, ' ') + "They are not distributed *with* TAMBRILO",
    kRule,
    Text(27, ' ') + "<Press Any Key to Begin>",
};
inline const Text kNamePrompt = "ROL File to convert (DO NOT type extension .ROL) >";
inline const Text kDeleteQuestion = "Delete the ROL file that was converted (Y/N)? ";
inline const Text kMoreQuestion = "Convert more files (Y/N)? ";
inline const Text kYes = "Y";
inline const Text kCompleteFirst = "Conversion Complete -  ";
inline const Text kCompleteLast = " is ready for Sound Blaster";
inline const Text kFailedFirst = "Conversion failed -  ";
inline const Text kFailedLast = " was not made";
inline const Text kNotFoundLine = Text(28, ' ') + "Can't find that File!";
inline const Text kNotFoundRule = Text(28, ' ') + Text(21, '*');
inline const Text kBadNameLine = Text(28, ' ') + "Can't use that Name!";
inline const Text kBadNameRule = Text(28, ' ') + Text(20, '*');
// Why a conversion failed, when the dialogue can tell: the line after the failure line.
inline const Text kCauseNoComspec = "COMSPEC is not set, so no command could run.";
inline const Text kCauseBadComspec = "The command interpreter named by COMSPEC could not be started.";
inline const Text kCauseComspecNotFullPath = "COMSPEC is not a full path, so no command could run.";
inline const Text kCauseComspecIsTambrilo = "COMSPEC names TAMBRILO itself.";
inline const Text kCauseNoConverter = "ROL2CMF was not found: it must be on PATH.";
inline const Text kCauseCopyFirst = "The working copy ";
inline const Text kCauseCopyMissingLast = " could not be made.";
inline const Text kCauseCopyDifferentLast = " does not hold the song, so it was not converted.";
inline const Text kStartCommand = "CAPSON";
inline const Text kEndCommand = "CAPSOFF";
inline const Text kConverter = "ROL2CMF";
}  // namespace texts

// The extensions, set once at the start of the run.
struct Extensions {
  Text source = ".ROL";
  Text work = ".XXX";
  Text target = ".CMF";
};

// The interpreter the command lines are written for. Windows's cmd.exe reads two of
// DOS's lines otherwise: "DIR .ROL" lists nothing there (DOS took the missing name as
// "*"), and "del *.XXX" also deletes NOTES.xxxx and DATA.xxxbak through their short
// names. For it the listing names the wildcard and the clean-up the working copy.
enum class ShellDialect { Dos, WindowsCmd };
#if defined(_WIN32)
inline constexpr ShellDialect kHostDialect = ShellDialect::WindowsCmd;
#else
inline constexpr ShellDialect kHostDialect = ShellDialect::Dos;
#endif

Text ListingCommand(const Extensions& ext, ShellDialect dialect = kHostDialect);
Text CopyCommand(const Text& baseName, const Extensions& ext);
Text ConvertCommand(const Text& baseName, const Extensions& ext);
Text CleanUpCommand(const Text& baseName, const Extensions& ext, ShellDialect dialect = kHostDialect);
Text DeleteCommand(const Text& baseName, const Extensions& ext);
Text CompletionLine(const Text& baseName, const Extensions& ext);
// The line for a file of the current folder that would run in place of the kit's
// program: "ROL2CMF.BAT in this folder would run in place of ROL2CMF."
Text PlantedLine(const Text& found, const Text& program);
Text FailureLine(const Text& baseName, const Extensions& ext);

// The clean-up of a working copy outside the current folder, which "del *.XXX" does not
// reach: "del " + the working name when the typed name holds a folder or drive part
// (and the clean-up line does not already name it), else the empty Text.
Text FolderCleanUpCommand(const Text& baseName, const Extensions& ext,
                          ShellDialect dialect = kHostDialect);
// Whether a typed name holds a folder or drive part.
bool HasFolderPart(const Text& baseName);

// The cause line when the working copy no longer holds the bytes that were checked
// once the converter has ended, and the line when the song no longer holds them at
// the delete.
Text CopyChangedLine(const Text& baseName, const Extensions& ext);
Text SongChangedLine(const Text& baseName, const Extensions& ext);

// Whether a typed name can go into the command lines without changing what they do:
// no control byte, no blank, nothing the interpreter reads as an operator, separator
// or wildcard, and no device name (see IsDeviceName).
bool NameIsSafe(const Text& baseName);

// Whether the last part of a name is a DOS device, with any extension and in any letter
// case: CON, PRN, AUX, NUL, COM1 to COM9, LPT1 to LPT9. Such a name opens the device
// whatever the folder holds, so "COPY CON.ROL CON.XXX" would read the keyboard.
bool IsDeviceName(const Text& baseName);

// Whether every command line of a cycle built from the name fits whole: a line that
// does not fit is refused, and a cycle that runs only some of its lines could convert
// a stale copy or delete what was never converted.
bool NameFitsCycle(const Text& baseName, const Extensions& ext);

}  // namespace tambrilo
