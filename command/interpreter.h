// The command interpreter: takes the tail "/C <command>" (as the host
// hands it over, split into arguments), runs the command and exits 0 when
// it did what was asked; otherwise COPY's return code (copy_command.h), or
// 1.
#pragma once

namespace lopshear::command {

int RunInterpreter(int argc, char** argv);

}  // namespace lopshear::command
