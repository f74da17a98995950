// The conversion dialogue: the banner, then one conversion cycle after another.
#pragma once
#include <cstdint>

#include "dialogue/texts.h"
#include "text/text.h"

namespace tambrilo {

// The dialogue's variables, kept for the whole run.
struct DialogueState {
  Extensions ext;
  Text baseName;
  Text deleteReply;
  Text moreReply;
  int16_t pauseCounter = 0;
};

// The pause after a notice: pauseCounter runs from 1 to 10,000 and ends at 10,001,
// paced so that the whole pause lasts about a second on any machine.
void Pause(DialogueState& state);

// Runs the whole dialogue and ends the program; never returns.
[[noreturn]] void RunDialogue();

}  // namespace tambrilo
