#include <cstdio>
#include <cstring>

#include "driver/run.h"
#include "platform/host_machine.h"

// A lone --help shows the usage screen, as a run without argument does, and
// a lone --version the first banner line. No log path has these forms (a
// log path holds a backslash), so no working invocation changes.
int main(int argc, char** argv) {
  if (argc == 2 && std::strcmp(argv[1], "--version") == 0) {
    std::puts("Lopshear 1.0  - PCBoard 14.5x Caller Log Size Controller");
    return 0;
  }
  if (argc == 2 && std::strcmp(argv[1], "--help") == 0) argc = 1;
  lopshear::platform::HostMachine machine(argc, argv);
  return lopshear::driver::Run(machine);
}
