// Screen output, the bell, the key poll and line input. Text goes through the standard
// streams and follows a redirection; clearing the screen and the bell go to the
// terminal itself, so they act on the screen even when the output is redirected.
#pragma once
#include "text/text.h"

namespace tambrilo {

// Blanks the whole screen in the terminal's plain colours; the cursor goes top left.
void ClearScreen();
// Writes text and then the line end CR LF, as two writes to the standard output.
void PrintLine(const Text& text);
// One bell on the terminal.
void Beep();
// The key waiting on the standard input, taken whole, or the empty text when none is
// waiting. Never waits for a key. At the end of a non-terminal input it gives the
// byte 04h, so that a wait for a key does not wait for ever. A terminal that has gone
// (end of input, read error) ends the program as a hang-up does.
Text PollKey();
// Gives the processor away until a key may be waiting, for at most a second.
void AwaitKey();
// Shows prompt, reads one reply line and returns its first field. A line from a
// terminal counts only once Enter ends it: when the terminal goes before that, the
// program ends as on a hang-up, acting on nothing typed.
Text InputLine(const Text& prompt);
// One write of text's bytes to the standard output, unchanged.
void WriteText(const Text& text);

}  // namespace tambrilo
