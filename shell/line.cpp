/*
 * Turns one command line into words in two passes: the first refuses an overlong line or a control
 * character before any word exists, the second walks the bytes with one flag for an open quote and
 * one for a word in progress. A refusal comes back in the result's error field with an empty word
 * list, and Describe words its message from that same result.
 */
#include "shell/line.h"

namespace tambrilo::doscmd {

ParsedLine ParseLine(std::string_view line) {
  ParsedLine out;
  if (line.size() > kMaxLineLength) {
    out.error = LineError::TooLong;
    return out;
  }
  for (const char c : line) {
    // As a signed char, a byte from 0x80 up would be negative, pass the < 0x20 test and have UTF-8
    // text refused.
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) {
      out.error = LineError::ControlChar;
      return out;
    }
  }

  bool inQuotes = false;
  bool inWord = false;
  Word word;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (!inQuotes && (c == ' ' || c == '\t')) {
      if (inWord) {
        word.end = i;
        out.words.push_back(std::move(word));
        word = Word{};
        inWord = false;
      }
      continue;
    }
    if (!inWord) {
      inWord = true;
      word.begin = i;
    }
    // The word has already begun here, so "" alone yields an empty word, and a"b c"d yields the
    // single word ab cd.
    if (c == '"') {
      inQuotes = !inQuotes;
      word.quoted = true;
      continue;
    }
    if (!inQuotes && (c == '<' || c == '>' || c == '|' || c == '&')) {
      out.error = LineError::OperatorChar;
      out.offending = c;
      out.words.clear();
      return out;
    }
    word.text.push_back(c);
  }
  if (inQuotes) {
    out.error = LineError::UnbalancedQuote;
    out.words.clear();
    return out;
  }
  if (inWord) {
    word.end = line.size();
    out.words.push_back(std::move(word));
  }
  return out;
}

std::string Describe(const ParsedLine& parsed) {
  switch (parsed.error) {
    case LineError::None:
      return {};
    case LineError::OperatorChar:
      return std::string("The character ") + parsed.offending +
             " is not supported here (no redirection, pipes or command chaining); "
             "put it in double quotes to use it as text";
    case LineError::UnbalancedQuote:
      return "Unbalanced double quote";
    case LineError::ControlChar:
      return "Control character in command line";
    case LineError::TooLong:
      return "Command line too long";
  }
  return {};
}

bool IsSwitch(const Word& word, std::string_view letters) {
  if (word.quoted || word.text.size() != 2 || word.text[0] != '/') return false;
  char c = word.text[1];
  // Only the typed letter is raised to a capital, so `letters` must be given in capitals.
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c >= 'A' && c <= 'Z' && letters.find(c) != std::string_view::npos;
}

}  // namespace tambrilo::doscmd
