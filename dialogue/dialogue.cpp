#include "dialogue/dialogue.h"

#include <chrono>
#include <thread>
#include <utility>
#include <vector>

#include "console/console.h"
#include "process/command.h"
#include "process/error_cell.h"
#include "process/files.h"
#include "process/program.h"

namespace tambrilo {

namespace {

constexpr int16_t kFileNotFound = 53;
constexpr int kStatusNotFound = 127;  // what interpreters answer for a program not found
constexpr int16_t kPauseSteps = 10000;
constexpr long kPauseNs = 1000000000L;  // the whole pause
constexpr int16_t kStepsPerSleep = 500;  // steps counted between two sleeps

void PrintBlankLines(int count) {
  for (int i = 0; i < count; ++i) PrintLine({});
}

// A notice in the missing-file form, its bell and the pause.
void Notice(DialogueState& state, const Text& line, const Text& rule) {
  PrintLine({});
  PrintLine(line);
  PrintLine(rule);
  Beep();
  Pause(state);
}

void WaitForAnyKey() {
  while (PollKey().empty()) AwaitKey();
}

// Why the last command could not run at all, in plain words; empty when it started.
Text InterpreterCause() {
  if (ErrorCell() == 0) return {};
  if (ErrorCell() != kCodeNoComspec) return texts::kCauseBadComspec;
  switch (LastComspecFault()) {
    case ComspecFault::NotFullPath:
      return texts::kCauseComspecNotFullPath;
    case ComspecFault::ThisProgram:
      return texts::kCauseComspecIsTambrilo;
    default:
      return texts::kCauseNoComspec;
  }
}

// The clean-up line, then the one for a working copy in another folder, which the
// first does not reach.
std::vector<Text> CleanUpLines(const Text& name, const Extensions& ext) {
  std::vector<Text> lines = {CleanUpCommand(name, ext)};
  if (Text more = FolderCleanUpCommand(name, ext); !more.empty()) lines.push_back(std::move(more));
  return lines;
}

void CleanUp(const Text& name, const Extensions& ext) {
  SetCleanUpOnSignal({});
  for (const Text& line : CleanUpLines(name, ext)) RunCommand(line);
}

// A program of the song folder that the interpreter would run in place of the kit's
// CAPSON: the dialogue does not begin.
void RefusePlantedStart() {
  if (const Text planted = PlantedProgram(texts::kStartCommand); !planted.empty())
    RefuseToStart(PlantedLine(planted, texts::kStartCommand));
}

enum class CycleEnd { Again, Stop };

CycleEnd Convert(DialogueState& state) {
  const Text& name = state.baseName;
  const Extensions& ext = state.ext;
  CloseFiles();
  // A typed name goes into command lines; one that could change what they do (a blank
  // that adds a file, a wildcard that widens a DEL, a line too long to pass, a working
  // name that is a folder COPY would write into) runs nothing.
  if (!NameIsSafe(name) || !NameFitsCycle(name, ext) || IsFolder(name + ext.work)) {
    Notice(state, texts::kBadNameLine, texts::kBadNameRule);
    return CycleEnd::Again;
  }
  const FileStamp before = StampFile(name + ext.target);
  // A termination while the copy or the converter runs still removes the working copy.
  SetCleanUpOnSignal(CleanUpLines(name, ext));
  RunCommand(CopyCommand(name, ext));
  Text cause = InterpreterCause();
  ContentDigest checked;
  const CopyCheck copy = CompareCopy(name + ext.source, name + ext.work, &checked);
  bool made = false;
  const Text planted = copy == CopyCheck::Same ? PlantedProgram(texts::kConverter) : Text();
  if (!planted.empty()) {
    // It could write SONG.CMF itself and so have the song deleted on Y.
    CleanUp(name, ext);
    cause = PlantedLine(planted, texts::kConverter);
  } else if (copy == CopyCheck::Same) {
    RunCommand(ConvertCommand(name, ext));
    if (cause.empty() && LastCommandStatus() == kStatusNotFound) cause = texts::kCauseNoConverter;
    // A working copy replaced while the converter ran makes a CMF of another song, and
    // the delete would then take the true one.
    const bool copyKept = DigestFile(name + ext.work) == checked;
    CleanUp(name, ext);
    made = MadeOrChanged(before, StampFile(name + ext.target));
    if (!copyKept) {
      made = false;
      cause = CopyChangedLine(name, ext);
    }
  } else {
    // A working copy that is not the song (a leftover that COPY could not replace, one
    // cut short by a full disk) would be converted over the CMF and the song then deleted.
    CleanUp(name, ext);
    if (cause.empty())
      cause = texts::kCauseCopyFirst + name + ext.work +
              (copy == CopyCheck::Missing ? texts::kCauseCopyMissingLast : texts::kCauseCopyDifferentLast);
  }
  if (made) {
    PrintBlankLines(2);
    state.deleteReply = InputLine(texts::kDeleteQuestion);
    if (state.deleteReply == texts::kYes) {
      // A song saved again while the question was open is not the song converted.
      if (DigestFile(name + ext.source) == checked) {
        RunCommand(DeleteCommand(name, ext));
      } else {
        PrintLine(SongChangedLine(name, ext));
        Beep();
      }
    }
    PrintBlankLines(2);
    PrintLine(CompletionLine(name, ext));
  } else {
    // Nothing was made: saying "complete" and offering to delete the source would
    // lose the song.
    PrintBlankLines(2);
    PrintLine(FailureLine(name, ext));
    if (!cause.empty()) PrintLine(cause);
    Beep();
  }
  PrintBlankLines(2);
  state.moreReply = InputLine(texts::kMoreQuestion);
  return state.moreReply == texts::kYes ? CycleEnd::Again : CycleEnd::Stop;
}

CycleEnd Cycle(DialogueState& state) {
  state.deleteReply.clear();
  state.moreReply.clear();
  state.baseName.clear();
  ClearScreen();
  RunCommand(ListingCommand(state.ext));
  PrintBlankLines(2);
  state.baseName = InputLine(texts::kNamePrompt);
  if (state.baseName.empty()) return CycleEnd::Stop;
  OpenForInput(state.baseName + state.ext.source, 1);
  if (ErrorNumber() == kFileNotFound) {
    Notice(state, texts::kNotFoundLine, texts::kNotFoundRule);
    return CycleEnd::Again;
  }
  return Convert(state);
}

}  // namespace

void Pause(DialogueState& state) {
  // The pause is a count from 1 to 10,000 kept in the dialogue's state, paced by the
  // clock: a bare loop of 10,000 steps is over before anyone can read the notice.
  const auto start = std::chrono::steady_clock::now();
  for (state.pauseCounter = 1; state.pauseCounter <= kPauseSteps; ++state.pauseCounter) {
    if (state.pauseCounter % kStepsPerSleep != 0) continue;
    std::this_thread::sleep_until(start + std::chrono::nanoseconds(kPauseNs / kPauseSteps * state.pauseCounter));
  }
}

void RunDialogue() {
  // Started by a command of another dialogue, whose COMSPEC names a copy of this
  // program: each of its command lines would start a dialogue of its own.
  if (RunByDialogue()) RefuseToStart(texts::kCauseComspecIsTambrilo);
  MarkCommandEnvironment();
  RefusePlantedStart();
  DialogueState state;
  ClearScreen();
  for (const Text& line : texts::kBanner) PrintLine(line);
  WaitForAnyKey();
  RefusePlantedStart();
  RunCommand(texts::kStartCommand);
  while (Cycle(state) == CycleEnd::Again) {
  }
  const Text planted = PlantedProgram(texts::kEndCommand);
  if (planted.empty()) RunCommand(texts::kEndCommand);
  ClearScreen();
  // After the clear, so that it stays on the screen.
  if (!planted.empty()) PrintLine(PlantedLine(planted, texts::kEndCommand));
  EndProgram();
}

}  // namespace tambrilo
