#include "line.h"

namespace doscmd {

ParsedLine parse_line(std::string_view line) {
  ParsedLine out;
  if (line.size() > max_line_length) {
    out.error = LineError::too_long;
    return out;
  }
  for (const char c : line) {
    const auto u = static_cast<unsigned char>(c);
    if ((u < 0x20 && c != '\t') || u == 0x7f) {
      out.error = LineError::control_char;
      return out;
    }
  }

  bool in_quotes = false;
  bool in_word = false;
  Word word;
  for (size_t i = 0; i < line.size(); ++i) {
    const char c = line[i];
    if (!in_quotes && (c == ' ' || c == '\t')) {
      if (in_word) {
        word.end = i;
        out.words.push_back(std::move(word));
        word = Word{};
        in_word = false;
      }
      continue;
    }
    if (!in_word) {
      in_word = true;
      word.begin = i;
    }
    if (c == '"') {
      in_quotes = !in_quotes;
      word.quoted = true;
      continue;
    }
    if (!in_quotes && (c == '<' || c == '>' || c == '|' || c == '&')) {
      out.error = LineError::operator_char;
      out.offending = c;
      out.words.clear();
      return out;
    }
    word.text.push_back(c);
  }
  if (in_quotes) {
    out.error = LineError::unbalanced_quote;
    out.words.clear();
    return out;
  }
  if (in_word) {
    word.end = line.size();
    out.words.push_back(std::move(word));
  }
  return out;
}

std::string describe(const ParsedLine& parsed) {
  switch (parsed.error) {
    case LineError::none: return {};
    case LineError::operator_char:
      return std::string("The character ") + parsed.offending +
             " is not supported here (no redirection, pipes or command chaining); "
             "put it in double quotes to use it as text";
    case LineError::unbalanced_quote: return "Unbalanced double quote";
    case LineError::control_char: return "Control character in command line";
    case LineError::too_long: return "Command line too long";
  }
  return {};
}

bool is_switch(const Word& word, std::string_view letters) {
  if (word.quoted || word.text.size() != 2 || word.text[0] != '/') return false;
  char c = word.text[1];
  if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return c >= 'A' && c <= 'Z' && letters.find(c) != std::string_view::npos;
}

}  // namespace doscmd
