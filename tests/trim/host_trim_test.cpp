// The trimming on host files in a scratch directory (drive C:), through the
// host file services the program uses.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "fatal/device_errors.h"
#include "fatal/termination.h"
#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_files.h"
#include "tests/sim/sim_machine.h"
#include "trim/text_files.h"
#include "trim/trim_log.h"

namespace lopshear::trim {
namespace {

// Runs TrimLog on real files in a scratch directory, with only the file services taken from the
// host and the rest of the machine simulated. A test writes its input with WriteHost, calls Trim,
// then checks the returned error code, the new log read back from the host and the lines the
// console gathered. Text printed without a line end is dropped, so only whole lines can be
// compared.
class NullConsole : public fatal::ConsolePort {
 public:
  void PrintText(std::string_view) override {}
  void PrintLine(std::string_view text) override { lines.emplace_back(text); }
  void BeforeChild() override {}
  void AfterChild() override {}
  std::vector<std::string> lines;
};

class HostTrimTest : public ::testing::Test {
 protected:
  HostTrimTest() : scratch_(MakeScratch()), drives_(scratch_, "", ""), files_(drives_) {}
  ~HostTrimTest() override { std::filesystem::remove_all(scratch_); }

  static std::string MakeScratch() {
    const char* tmp = std::getenv("TMPDIR");
    // An unset or empty TMPDIR falls back to /tmp. mkdtemp replaces the six X's in place, so
    // pattern then holds the directory's real name.
    std::string pattern = std::string(tmp && *tmp ? tmp : "/tmp") + "/trim-host-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp");
    return pattern;
  }

  void WriteHost(const std::string& name, const std::string& content) {
    std::ofstream(scratch_ + "/" + name, std::ios::binary) << content;
  }

  std::string ReadHost(const std::string& name) {
    std::ifstream in(scratch_ + "/" + name, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }

  // Runs TrimLog to the end of the run; returns the error code of the end.
  int Trim(const std::string& cutoff) {
    // The machine and all built on it are new for each call and gone at its end, while files_
    // belongs to the fixture and outlives them.
    sim::SimMachine machine(80, 25, files_);
    fatal::Termination termination(machine);
    fatal::DeviceErrorHandler handler(machine, termination);
    handler.Install();
    TextFiles text_files(machine, termination);
    text_files.RegisterClosingAction();
    try {
      TrimLog(text_files, console_, termination, "C:\\CALLER.BAK", "C:\\CALLER", cutoff);
    } catch (const fatal::RunEnd& end) {
      termination.Finish(end);
      // Copied out here because the machine is local to this call.
      report_ = machine.sim_streams().console_bytes();
      return termination.RunErrorCode();
    }
    // Reached only if TrimLog returns without throwing RunEnd, so a run that never ended cannot
    // pass for error code 0.
    return -1;
  }

  // The order matters: drives_ is built from scratch_, and files_ from drives_.
  std::string scratch_;
  posix::PosixDriveMap drives_;
  posix::PosixFiles files_;
  NullConsole console_;
  std::string report_;
};

std::string Log(int entries, const std::string& date) {
  std::string text;
  for (int i = 0; i < entries; ++i) {
    text += "**************************************************************\r\n";
    text += date + " (12:00) A CALLER (SOMEWHERE, ST)                 \r\n";
    text += "  Logoff (10 min used)                                        \r\n";
  }
  return text;
}

TEST_F(HostTrimTest, RewritesTheLogOnTheHost) {
  WriteHost("caller.bak", Log(20, "12-31-92") + Log(30, "04-13-93") + "\x1a");
  WriteHost("CALLER", "OLD CONTENTS THAT MUST GO");
  // Entries of the cut-off day itself stay. 12-31-92 goes although its text sorts after 04-13-93,
  // so dates must be compared as dates.
  EXPECT_EQ(Trim("04-13-93"), 0);
  // The first separator stands before any date line and stays; the one
  // before the first kept entry belongs to the last dropped one.
  const std::string separator = Log(1, "").substr(0, 64);
  EXPECT_EQ(ReadHost("CALLER"), separator + Log(30, "04-13-93").substr(64));
  EXPECT_EQ(console_.lines.back(), "Caller Log Lopsheared.");
  // The backup keeps its length: 50 entries without dates, 8 bytes for each date, and the end
  // mark.
  EXPECT_EQ(ReadHost("caller.bak").size(), Log(50, "").size() + 8 * 50 + 1);
}

TEST_F(HostTrimTest, DiskFullOnTheHostKeepsTheWholeBlocksWritten) {
  WriteHost("caller.bak", Log(100, "04-20-93"));
  int writes = 0;
  files_.SetWriteCall([&writes](int fd, const void* buffer, std::size_t count) -> ssize_t {
    // Three writes reach the disk and the fourth fails.
    if (++writes == 4) {
      errno = ENOSPC;
      return -1;
    }
    return ::write(fd, buffer, count);
  });
  EXPECT_EQ(Trim("04-13-93"), fatal::error::kDiskFull);
  EXPECT_NE(report_.find("Disk full in module LOPSHEAR"), std::string::npos) << report_;
  // Every entry is later than the cut-off, so the new log starts as the backup does, and three
  // blocks make its first 1536 bytes.
  EXPECT_EQ(ReadHost("CALLER"), Log(100, "04-20-93").substr(0, 3 * 512));
  EXPECT_EQ(console_.lines, (std::vector<std::string>{"Processing Caller Log File..."}));
}

}  // namespace
}  // namespace lopshear::trim
