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

// arguments: the words after COPY (names and switches). Prints its
// messages and the count line to output; true when the file was copied.
bool CopyFiles(const std::vector<std::string>& arguments, InterpreterHost& host, Output& output);

}  // namespace lopshear::command
