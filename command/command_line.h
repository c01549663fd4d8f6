// One command as the interpreter reads it: the command word, its
// arguments, and where its output goes. Only > and >> have a meaning of
// their own; every other character is part of a word.
#pragma once

#include <string>
#include <vector>

namespace lopshear::command {

struct CommandLine {
  std::string name;                    // the command word as typed
  std::vector<std::string> arguments;  // the words after it
  std::string output;                  // the file named after > or >>, empty for the screen
  bool append = false;                 // >>
  bool syntax_error = false;           // a > with no name after it
};

CommandLine ParseCommandLine(const std::string& text);

// The command text of an interpreter tail ("/C copy A B"): what follows
// the /C switch. False when the tail does not begin with /C.
bool CommandOfTail(const std::string& tail, std::string& command);

}  // namespace lopshear::command
