// The text files on real host files: what reaches the disk, and when.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "fatal/device_errors.h"
#include "fatal/termination.h"
#include "host/posix/posix_drive_map.h"
#include "host/posix/posix_files.h"
#include "tests/sim/run_end_code.h"
#include "tests/sim/scratch_directory.h"
#include "tests/sim/sim_machine.h"
#include "trim/text_files.h"

namespace lopshear::trim {
namespace {

namespace error = fatal::error;

class HostTextFilesTest : public ::testing::Test {
 protected:
  HostTextFilesTest()
      : drives_(scratch_.path(), "", ""),
        host_(drives_),
        machine_(80, 25, host_),
        termination_(machine_),
        handler_(machine_, termination_),
        files_(machine_, termination_) {
    handler_.Install();
    files_.RegisterClosingAction();
  }

  int ErrorOf(const std::function<void()>& action) { return sim::RunEndCode(action); }

  // Sends the content through a real host file and returns the lines as file number 1 delivers
  // them.
  std::vector<std::string> ReadAll(const std::string& content) {
    scratch_.Write("IN.TXT", content);
    files_.OpenInput("C:\\IN.TXT", 1);
    std::vector<std::string> lines;
    while (!files_.AtEnd(1)) lines.push_back(files_.ReadLine(1));
    // The number must be free again, since the table of cases calls this repeatedly within one
    // test and a number in use is refused.
    files_.CloseFile(1);
    return lines;
  }

  // Asks the host itself, so bytes still held in a buffer do not count. A failed stat gives -1,
  // which keeps a missing file apart from an empty one.
  off_t HostSize(const std::string& name) {
    struct stat info {};
    return stat(scratch_.File(name).c_str(), &info) == 0 ? info.st_size : -1;
  }

  // Each member is built from ones above it, so the order of declaration matters. Destruction runs
  // the other way, and the scratch directory outlives everything that works on it.
  sim::ScratchDirectory scratch_;
  posix::PosixDriveMap drives_;
  posix::PosixFiles host_;
  sim::SimMachine machine_;
  fatal::Termination termination_;
  fatal::DeviceErrorHandler handler_;
  TextFiles files_;
};

TEST_F(HostTextFilesTest, LineEndsNulBytesAndTheEndMark) {
  struct Case {
    const char* what;
    std::string content;
    std::vector<std::string> lines;
  };
  // A CR ends a line and takes one directly following LF with it; any other LF is part of the
  // text. So CR LF LF leaves the second LF at the head of the next line, and CR CR LF gives an
  // empty line in between. NUL bytes vanish, and byte 1A ends the file wherever it stands. The NUL
  // case passes its length, 12, because a string built from the bare literal would stop at the
  // first NUL.
  const std::vector<Case> cases = {
      {"CR LF", "one\r\ntwo\r\n", {"one", "two"}},
      {"CR alone", "one\rtwo\r", {"one", "two"}},
      {"CR CR LF", "one\r\r\ntwo\r\n", {"one", "", "two"}},
      {"LF only", "one\ntwo\n", {"one\ntwo\n"}},
      {"LF CR inside a line", "one\n\rtwo\r\n", {"one\n\rtwo"}},
      {"CR LF LF", "one\r\n\ntwo\r\n", {"one", "\ntwo"}},
      {"NUL bytes", std::string("o\0ne\r\n\0two\r\n", 12), {"one", "two"}},
      {"end mark mid-file", "one\r\ntw\x1ao\r\nthree\r\n", {"one", "tw"}},
      {"last line without CR", "one\r\ntwo", {"one", "two"}},
      {"CR LF then end mark", "one\r\n\x1a", {"one"}},
      {"empty file", "", {}},
      {"only an end mark", "\x1a", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ReadAll(c.content), c.lines);
  }
}

TEST_F(HostTextFilesTest, A600ByteLineReachesTheDiskInTwoWrites) {
  files_.OpenOutput("C:\\OUT.TXT", 2);
  files_.WriteLine(2, std::string(600, 'x'));
  EXPECT_EQ(HostSize("OUT.TXT"), 512);  // the first block went out at the 513th byte
  // Of the 602 bytes with CR LF, 90 are still waiting after the first block: 88 characters and the
  // line end. Closing writes them.
  files_.CloseFile(2);
  EXPECT_EQ(scratch_.Read("OUT.TXT"), std::string(600, 'x') + "\r\n");
}

TEST_F(HostTextFilesTest, OutputClosedUnwrittenIsEmptyAlsoWhenItHadContents) {
  scratch_.Write("OUT.TXT", "old contents\r\n");
  files_.OpenOutput("C:\\OUT.TXT", 2);
  EXPECT_EQ(scratch_.Read("OUT.TXT"), "old contents\r\n");  // emptied only when due
  // No byte was ever written, so the close itself has to empty the file; otherwise the old
  // contents would stay.
  files_.CloseFile(2);
  EXPECT_EQ(scratch_.Read("OUT.TXT"), "");
}

TEST_F(HostTextFilesTest, RefusedNamesAndNumbers) {
  scratch_.Write("LOCKED", "read only\r\n");
  chmod(scratch_.File("LOCKED").c_str(), 0444);
  scratch_.Write("IN.TXT", "x\r\n");
  EXPECT_EQ(ErrorOf([this] { files_.OpenOutput("C:\\OUT*.TXT", 2); }), error::kBadFileName);
  EXPECT_EQ(ErrorOf([this] { files_.OpenOutput("C:\\LOCKED", 2); }), error::kPathFileAccessError);
  EXPECT_EQ(scratch_.Read("LOCKED"), "read only\r\n");
  files_.OpenInput("C:\\IN.TXT", 1);
  // The same error has two causes: here number 1 is taken although the name is new, and below
  // number 3 is free but the file is already open, under a name differing only in letter case.
  EXPECT_EQ(ErrorOf([this] { files_.OpenOutput("C:\\OTHER.TXT", 1); }), error::kFileAlreadyOpen);
  EXPECT_EQ(ErrorOf([this] { files_.OpenOutput("c:\\in.txt", 3); }), error::kFileAlreadyOpen);
}

TEST_F(HostTextFilesTest, NameInOtherCaseFindsTheHostFile) {
  scratch_.Write("caller.bak", "found\r\n");
  files_.OpenInput("C:\\CALLER.BAK", 1);
  EXPECT_EQ(files_.ReadLine(1), "found");
}

}  // namespace
}  // namespace lopshear::trim
