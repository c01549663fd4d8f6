/*
 * Drives TextFiles through faults planted in a simulated machine and compares the run error, the
 * bytes left on the simulated disk and the handles still open. A test opens its files first, then
 * picks the n-th call of one kind to fail, counting from zero, and then reads, writes or ends the
 * run. Where the ending matters, the error travels as a fatal::RunEnd to Termination, whose
 * closing of the files may itself fail. The expected byte counts rest on 512-byte blocks filled
 * from 100-byte lines, so changing either size shifts both the contents and the call indexes.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/trim/trim_fixture.h"

namespace lopshear::trim {
namespace {

namespace error = fatal::error;
namespace dos = platform::dos_error;
namespace critical = platform::critical_error;
using sim::FileCall;
using Texts = std::vector<std::string>;

constexpr const char* kBackup = "C:\\CALLER.BAK";
constexpr const char* kLog = "C:\\CALLER";
constexpr const char* kOther = "C:\\OTHER";

// A line of 98 bytes and CR LF: 100 bytes in the file.
const std::string kLine(98, 'L');

// Lines(n) is exactly n * 100 bytes, which lets a test cut the expected disk content with substr
// at a byte count: Lines(7) is 700 bytes, one block of 512 and a rest of 188.
std::string Lines(int count) {
  std::string text;
  for (int i = 0; i < count; ++i) text += kLine + "\r\n";
  return text;
}

class FaultTest : public TrimFixture {
 protected:
  // 30 lines make 3000 bytes, nearly six blocks, so a fault on the third read still falls inside
  // the file.
  FaultTest() { disk_.AddFile(kBackup, Lines(30)); }

  // The input takes number 1 and the output number 2; ReadAll and the WriteLines calls in the
  // tests rely on these numbers.
  void OpenBoth() {
    files_.OpenInput(kBackup, 1);
    files_.OpenOutput(kLog, 2);
  }

  void WriteLines(int file_number, int count) {
    for (int i = 0; i < count; ++i) files_.WriteLine(file_number, kLine);
  }

  // The reads of the whole backup, as the filter makes them.
  void ReadAll() {
    while (!files_.AtEnd(1)) files_.ReadLine(1);
  }
};

// Each kind of read failure must map to its own run error and also release the file at once,
// before any ending of the run. The loop depends on that release, because the next case opens
// number 1 again.
TEST_F(FaultTest, ReadFailuresDropTheInputFile) {
  struct Case {
    const char* what;
    sim::Fault fault;
    int error;
  };
  // The first two entries carry the same DOS error and differ only in the extended code: with a
  // sharing violation, access denied becomes permission denied, without it a path/file access
  // error.
  const std::vector<Case> cases = {
      {"sharing violation", DosFault(dos::kAccessDenied, dos::kSharingViolation),
       error::kPermissionDenied},
      {"access denied", DosFault(dos::kAccessDenied), error::kPathFileAccessError},
      {"any other refusal", DosFault(dos::kInvalidHandle), error::kPathFileAccessError},
      {"data error", CriticalFault(critical::kDataError, true), error::kDeviceIoError},
      {"not ready", CriticalFault(critical::kNotReady, true), error::kDiskNotReady},
      {"unknown media", CriticalFault(critical::kUnknownMedia, true), error::kDiskMediaError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine_.faults().Clear();
    files_.OpenInput(kBackup, 1);
    // The third block read fails, in the middle of the file.
    const std::size_t reads_so_far = CallsSoFar(machine_.faults(), FileCall::kRead);
    // The index is relative to the reads already made, since the machine is shared by the cases.
    // Two reads succeed and give 1024 bytes, so the fault strikes within the eleventh line, which
    // covers bytes 1000 to 1099.
    machine_.faults().FailCallOfKind(FileCall::kRead, reads_so_far + 2, c.fault);
    EXPECT_EQ(ErrorOf([this] { ReadAll(); }), c.error);
    EXPECT_FALSE(files_.IsOpen(1));
    EXPECT_EQ(disk_.OpenHandles(), 0u);
  }
}

// The same access denied that gives a path/file access error on a disk file must give a device I/O
// error when the handle belongs to a character device.
TEST_F(FaultTest, ReadFailureOnACharacterDeviceIsADeviceError) {
  disk_.AddDevice("C:\\AUX", platform::device_info::kCharacterDevice).input = "ABC";
  files_.OpenInput("C:\\AUX", 1);
  machine_.faults().FailCallOfKind(FileCall::kRead, 0, DosFault(dos::kAccessDenied), true);
  // AtEnd has to fetch a byte to answer, so it is the call that meets read 0; opening alone reads
  // nothing.
  EXPECT_EQ(ErrorOf([this] { files_.AtEnd(1); }), error::kDeviceIoError);
  EXPECT_FALSE(files_.IsOpen(1));
}

TEST_F(FaultTest, DiskFullAtABlockKeepsTheBlocksBeforeAndDropsTheFile) {
  OpenBoth();
  // Write 0 empties the file, 1 and 2 are the first two blocks.
  machine_.faults().FailCallOfKind(FileCall::kWrite, 2, ShortWrite());
  // The second block goes out only when byte 1025 arrives, so the error surfaces in the middle of
  // the eleventh WriteLine and the remaining lines are not taken.
  EXPECT_EQ(RunToEnd([this] { WriteLines(2, 20); }), error::kDiskFull);
  // The first block and the half of the second that the disk took.
  EXPECT_EQ(disk_.Content(kLog), Lines(20).substr(0, 512 + 256));
  // The list holds the bytes the disk took, 256 for the short write. No entry follows it, which
  // shows that the ending did not try the rest of the block again.
  EXPECT_EQ(disk_.write_sizes(), (std::vector<std::size_t>{0, 512, 256}));
  EXPECT_EQ(Reports(), (Texts{"Disk full"}));
  EXPECT_EQ(disk_.OpenHandles(), 0u);
}

// Here the disk fills up while the run is already ending normally. The error must be reported and
// recorded, yet must not stop the closing of the files that come later.
TEST_F(FaultTest, DiskFullOnTheLastBlockAtTheEnd) {
  OpenBoth();
  files_.OpenOutput(kOther, 3);
  WriteLines(2, 7);  // one block out, 188 bytes wait for the closing
  // These 100 bytes stay in file 3's buffer and cause no write yet, so writes 0, 1 and 2 all
  // belong to file 2: the emptying, the full block and the last 188 bytes.
  WriteLines(3, 1);
  machine_.faults().FailCallOfKind(FileCall::kWrite, 2, ShortWrite());  // file 2's last block
  // The end itself carries code 0, as the program ended without an error; the failure met during
  // the closing shows up only in RunErrorCode below.
  EXPECT_EQ(RunToEnd([this] { termination_.EndProgram(); }), 0);
  EXPECT_EQ(Reports(), (Texts{"Disk full"}));
  // The short write takes half of the 188 waiting bytes, 94, after the full block of 512.
  EXPECT_EQ(disk_.Content(kLog), Lines(7).substr(0, 512 + 94));
  // The ending went on with the file after it.
  EXPECT_EQ(disk_.Content(kOther), Lines(1));
  EXPECT_EQ(disk_.OpenHandles(), 0u);
  EXPECT_EQ(termination_.RunErrorCode(), error::kDiskFull);
}

// After a failed block write the buffer must not be offered to the disk again when the run ends,
// or the same error would be reported a second time.
TEST_F(FaultTest, FailedWritesAreReportedOnceAndNotWrittenAgain) {
  struct Case {
    const char* what;
    sim::Fault fault;
    int error;
  };
  const std::vector<Case> cases = {
      {"write-protected disk", CriticalFault(critical::kWriteProtected, true),
       error::kPermissionDenied},
      {"not ready", CriticalFault(critical::kNotReady, true), error::kDiskNotReady},
      {"write fault", CriticalFault(critical::kWriteFault, true), error::kDeviceFault},
      {"sharing violation", DosFault(dos::kAccessDenied, dos::kSharingViolation),
       error::kPermissionDenied},
      {"access denied", DosFault(dos::kAccessDenied), error::kPathFileAccessError},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Every case ends a run, so each gets its own disk, machine and termination; call counts then
    // start at zero and the index 2 below can be absolute.
    sim::MemoryFiles disk;
    sim::SimMachine machine(80, 25, disk);
    fatal::Termination termination(machine);
    fatal::DeviceErrorHandler handler(machine, termination);
    handler.Install();
    TextFiles files(machine, termination);
    files.RegisterClosingAction();
    files.OpenOutput(kLog, 2);
    machine.faults().FailCallOfKind(FileCall::kWrite, 2, c.fault);  // the second block
    // -1 stays in place if no RunEnd is thrown, so a fault that goes unnoticed fails the
    // comparison with the expected code.
    int code = -1;
    try {
      for (int i = 0; i < 20; ++i) files.WriteLine(2, kLine);
    } catch (const fatal::RunEnd& end) {
      code = end.error_code;
      termination.Finish(end);
    }
    EXPECT_EQ(code, c.error);
    // The refused write leaves no entry, and neither does the closing done in Finish, so only the
    // emptying and the first block appear.
    EXPECT_EQ(disk.write_sizes(), (std::vector<std::size_t>{0, 512}));
    EXPECT_EQ(disk.Content(kLog), Lines(20).substr(0, 512));
    EXPECT_EQ(disk.OpenHandles(), 0u);
    const std::string& out = machine.sim_streams().console_bytes();
    const std::string text(fatal::MessageText(c.error));
    // Equal first and last positions mean that the message does not occur twice in the console
    // output.
    EXPECT_EQ(out.find(text), out.rfind(text)) << "reported twice";
  }
}

// Walks through the steps of closing: the emptying write, the last block, the commit and the close
// of the handle. Whichever step fails, one report appears and the other files are still dealt
// with.
TEST_F(FaultTest, FailuresWhileClosingAtTheEnd) {
  struct Case {
    const char* what;
    FileCall call;
    std::size_t nth;
    sim::Fault fault;
    const char* report;
  };
  // nth follows the closing order. Among the closes, 0 is the input file and 1 is file 2; among
  // the writes, 0 empties file 2 and 1 is its only block, because "TWO" and CR LF are just 5
  // bytes.
  const std::vector<Case> cases = {
      {"emptying refused", FileCall::kWrite, 0, DosFault(dos::kAccessDenied),
       "Path/File access error"},
      {"commit refused", FileCall::kCommit, 0, DosFault(dos::kAccessDenied),
       "Path/File access error"},
      {"commit finds the disk full", FileCall::kCommit, 0, DosFault(dos::kDiskFull), "Disk full"},
      {"close of the output finds the disk full", FileCall::kClose, 1, DosFault(dos::kDiskFull),
       "Disk full"},
      {"close of the input refused", FileCall::kClose, 0, DosFault(dos::kAccessDenied),
       "Path/File access error"},
      {"close of the output, a sharing violation", FileCall::kClose, 1,
       DosFault(dos::kAccessDenied, dos::kSharingViolation), "Permission denied"},
      {"device error in the close", FileCall::kClose, 1,
       CriticalFault(critical::kNotReady, true), "Disk not ready"},
      {"device error in the last block", FileCall::kWrite, 1,
       CriticalFault(critical::kWriteProtected, true), "Permission denied"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    sim::MemoryFiles disk;
    disk.AddFile(kBackup, Lines(3));
    sim::SimMachine machine(80, 25, disk);
    fatal::Termination termination(machine);
    fatal::DeviceErrorHandler handler(machine, termination);
    handler.Install();
    TextFiles files(machine, termination);
    files.RegisterClosingAction();
    files.OpenInput(kBackup, 1);
    files.OpenOutput(kLog, 2);
    files.OpenOutput(kOther, 3);
    files.WriteLine(2, "TWO");
    files.WriteLine(3, "THREE");
    // Opening the files may already have made calls of the same kind, so the index is counted from
    // the calls made up to here.
    machine.faults().FailCallOfKind(c.call, CallsSoFar(machine.faults(), c.call) + c.nth, c.fault);
    try {
      termination.EndProgram();
    } catch (const fatal::RunEnd& end) {
      termination.Finish(end);
    }
    const std::string& out = machine.sim_streams().console_bytes();
    EXPECT_NE(out.find(c.report), std::string::npos) << out;
    // " in module " serves as the mark of a report, so finding it at a single position rules out a
    // second report with a different message.
    EXPECT_EQ(out.find(" in module "), out.rfind(" in module ")) << "one report only: " << out;
    // Every handle is closed and the file after the failed one is written.
    EXPECT_EQ(disk.OpenHandles(), 0u);
    EXPECT_EQ(disk.Content(kOther), "THREE\r\n");
    EXPECT_FALSE(files.IsOpen(1) || files.IsOpen(2) || files.IsOpen(3));
  }
}

// A failed read ends the run while file 2 still holds 200 bytes that have not been written; the
// ending must bring them to the disk although the run stopped on an error.
TEST_F(FaultTest, DeviceErrorOnTheInputLeavesTheOutputToBeClosed) {
  OpenBoth();
  WriteLines(2, 2);
  machine_.faults().FailCallOfKind(FileCall::kRead, 0, CriticalFault(critical::kDataError, true));
  EXPECT_EQ(RunToEnd([this] { ReadAll(); }), error::kDeviceIoError);
  EXPECT_EQ(Reports(), (Texts{"Device I/O error"}));
  EXPECT_EQ(disk_.Content(kLog), Lines(2));
  EXPECT_EQ(disk_.OpenHandles(), 0u);
}

}  // namespace
}  // namespace lopshear::trim
