// Runs one command line through the command interpreter and waits for it.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "backup/services.h"

namespace lopshear::backup {

// Commands longer than this cannot be handed to the interpreter.
constexpr std::size_t kCommandLimit = 124;

// Lends the program's spare memory to the interpreter, hands the screen,
// the break setting and device errors to the system while it runs, and
// takes them back afterwards. Ends the run with error 5 (command too long,
// interpreter not started) or 7 (too little memory), or with a short-form
// report when the memory chain is found damaged.
void RunCommand(const Services& services, std::string_view command);

// The interpreter's command tail: length byte, "/C", a blank, the command,
// a carriage return.
std::string InterpreterTail(std::string_view command);

// The interpreter named by the first environment entry that begins exactly
// "COMSPEC=", else the one in the root of the current drive.
std::string InterpreterPath(const std::vector<std::string>& environment);

}  // namespace lopshear::backup
