// Times the end of a run on host files: the log CALLER in a host directory
// read once in pieces while a third of each piece is written to a new log
// beside it (as the pass over the log does), the new log committed and
// renamed over the log, and then the last close of the replaced log, which
// gives up the log's cached pages. With --forget the pass tells the host
// after each piece that the bytes read will not be read again
// (ForgetReadBytes), so that the pages go in the background meanwhile.
//
//   forget_bench DIRECTORY [--forget]
//
// Prints the milliseconds of the pass, of the close and of both.
#include <chrono>
#include <cstdio>
#include <string>
#include <vector>

#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_files.h"

namespace {

using namespace lopshear;
using Clock = std::chrono::steady_clock;

double Milliseconds(Clock::time_point from, Clock::time_point to) {
  return std::chrono::duration<double, std::milli>(to - from).count();
}

bool Pass(posix::PosixFiles& files, platform::Handle log, platform::Handle new_log, bool forget) {
  std::vector<char> piece(256 * 1024);
  for (;;) {
    std::size_t got = 0;
    if (files.Read(log, piece.data(), piece.size(), got) != 0) return false;
    if (got == 0) return true;
    std::size_t written = 0;
    if (files.Write(new_log, piece.data(), got / 3, written) != 0) return false;
    if (forget) files.ForgetReadBytes(log);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const bool forget = argc == 3 && std::string(argv[2]) == "--forget";
  if (argc != 2 && !forget) {
    std::fprintf(stderr, "usage: %s DIRECTORY [--forget]\n", argv[0]);
    return 2;
  }
  posix::PosixDriveMap drives(argv[1], "", "");
  posix::PosixFiles files(drives);
  platform::Handle log = 0;
  platform::Handle new_log = 0;
  if (files.Open("C:\\CALLER", platform::OpenAccess::kReadOnly, log) != 0 ||
      files.CreateBeside("C:\\CALLER", new_log) != 0) {
    std::fprintf(stderr, "no C:\\CALLER to read in %s\n", argv[1]);
    return 1;
  }
  const Clock::time_point start = Clock::now();
  if (!Pass(files, log, new_log, forget) || files.Commit(new_log) != 0 ||
      files.ReplaceWith(new_log, "C:\\CALLER", log) != 0) {
    std::fprintf(stderr, "the pass failed\n");
    return 1;
  }
  const Clock::time_point passed = Clock::now();
  files.Close(log);
  const Clock::time_point closed = Clock::now();
  files.Close(new_log);
  std::printf("%s pass %.1f ms, last close of the old log %.1f ms, both %.1f ms\n",
              forget ? "forgetting" : "keeping", Milliseconds(start, passed), Milliseconds(passed, closed),
              Milliseconds(start, closed));
  return 0;
}
