#include <cstdio>
#include <cstring>

#include "driver/run.h"
#include "platform/host_machine.h"

namespace {

constexpr const char* kHelp =
    "Usage: lopshear 'DRIVE:\\PATH\\FILENAME'\n"
    "Trims a caller log: backs it up to CALLER.BAK in its directory, asks for a\n"
    "cut-off date (MM-DD-YY) and rewrites the log without the entries dated\n"
    "before it. Without an argument the usage screen is shown.\n"
    "Drive C: is the starting directory unless LOPSHEAR_DRIVES maps drives\n"
    "(C=/srv/bbs;D=/mnt/cd). See lopshear(1).\n";

// Only a lone --help or --version is an option: any other argument is the
// log's name, as typed.
bool AnswersOption(int argc, char** argv) {
  if (argc != 2) return false;
  if (std::strcmp(argv[1], "--help") == 0) {
    std::fputs(kHelp, stdout);
    return true;
  }
  if (std::strcmp(argv[1], "--version") == 0) {
    std::puts("lopshear 1.0");
    return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (AnswersOption(argc, argv)) return 0;
  lopshear::platform::HostMachine machine(argc, argv);
  return lopshear::driver::Run(machine);
}
