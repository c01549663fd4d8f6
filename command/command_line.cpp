/*
 * Turns the interpreter's tail into a parsed command: CommandOfTail strips the switch, and
 * ParseCommandLine sorts the remaining words into name, arguments and output file.
 */
#include "command/command_line.h"

namespace lopshear::command {

namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

// Words split at blanks, and each run of > as a word of its own.
std::vector<std::string> Words(const std::string& text) {
  std::vector<std::string> words;
  std::string word;
  // Skipping empty words keeps runs of blanks from yielding empty arguments; CopyFiles calls
  // front() on each argument and relies on this.
  auto finish = [&] {
    if (!word.empty()) words.push_back(word);
    word.clear();
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (IsBlank(c)) {
      finish();
    } else if (c == '>') {
      finish();
      // For >>> the words are >> and >, which ParseCommandLine rejects.
      const bool twice = i + 1 < text.size() && text[i + 1] == '>';
      words.push_back(twice ? ">>" : ">");
      if (twice) ++i;
    } else {
      word += c;
    }
  }
  finish();
  return words;
}

}  // namespace

CommandLine ParseCommandLine(const std::string& text) {
  CommandLine line;
  const std::vector<std::string> words = Words(text);
  for (std::size_t i = 0; i < words.size(); ++i) {
    const std::string& word = words[i];
    if (word == ">" || word == ">>") {
      if (i + 1 >= words.size() || words[i + 1] == ">" || words[i + 1] == ">>") {
        line.syntax_error = true;
        return line;
      }
      // Taking the file name here lets a redirection stand anywhere; the last one wins, so COPY A
      // >X B >>Y appends to Y with arguments A and B.
      line.output = words[++i];
      line.append = word == ">>";
    } else if (line.name.empty()) {
      line.name = word;
    } else {
      line.arguments.push_back(word);
    }
  }
  return line;
}

bool CommandOfTail(const std::string& tail, std::string& command) {
  std::size_t start = 0;
  while (start < tail.size() && IsBlank(tail[start])) ++start;
  // The length test comes first so that both characters exist. A bare /C passes and gives an empty
  // command.
  if (tail.size() < start + 2 || tail[start] != '/' || (tail[start + 1] != 'C' && tail[start + 1] != 'c')) {
    return false;
  }
  command = tail.substr(start + 2);
  return true;
}

}  // namespace lopshear::command
