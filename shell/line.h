// Splitting one command line into words. Blanks and tabs separate words; a pair of
// double quotes groups text (blanks and the characters below included) and is removed.
// The characters < > | & have no meaning here, and rather than pass them on as text
// (which would surprise anyone who meant a redirection or a pipe) a line holding one
// outside quotes is refused as a whole.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace tambrilo::doscmd {

struct Word {
  std::string text;
  bool quoted = false;  // some part of the word stood inside quotes
  size_t begin = 0;     // offsets of the word in the line, quotes included
  size_t end = 0;
};

enum class LineError {
  None,
  OperatorChar,  // < > | & outside quotes
  UnbalancedQuote,
  ControlChar,  // a control character other than TAB (a CR or LF in a /C string...)
  TooLong,
};

struct ParsedLine {
  LineError error = LineError::None;
  char offending = 0;  // the operator character, for the message
  std::vector<Word> words;
};

// Longest line accepted, in bytes.
inline constexpr size_t kMaxLineLength = 4096;

ParsedLine ParseLine(std::string_view line);

// The message shown for a refused line (no line end).
std::string Describe(const ParsedLine& parsed);

// A word is a switch only when it is "/" and one letter out of `letters` (either case),
// written without quotes; any other word that begins with "/" is a path.
bool IsSwitch(const Word& word, std::string_view letters);

}  // namespace tambrilo::doscmd
