// COPY: one file to another file or into a directory. The copy is written
// beside the destination and replaces it in one step once it is whole and
// on stable storage: a copy that fails or is stopped leaves an existing
// destination as it was.
#pragma once

#include <string>
#include <vector>

#include "command/interpreter_host.h"
#include "command/output.h"

namespace lopshear::command {

// COPY's return codes: 0 when the file was copied; else the DOS error that
// stopped it, so that the program that ran the interpreter can tell why
// (39 the disk full, 32 or 33 the source locked by another program, 5
// access denied, 19 to 31 a device's critical error); 1 when no DOS error
// names the cause (a mistyped command, a file onto itself).
constexpr int kCopied = 0;
constexpr int kNoDosError = 1;

// arguments: the words after COPY (names and switches). Prints its
// messages and the count line to output; returns the return code above.
int CopyFiles(const std::vector<std::string>& arguments, InterpreterHost& host, Output& output);

}  // namespace lopshear::command
