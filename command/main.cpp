// The bundled command interpreter: runs the one command of a "/C" tail.
#include "command/interpreter.h"

int main(int argc, char** argv) { return lopshear::command::RunInterpreter(argc, argv); }
