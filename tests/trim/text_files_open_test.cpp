/*
 * Checks how TextFiles opens files and which run error each refusal becomes. The tests follow the
 * path of an open: the checks of number and name, the system calls that open or create the file,
 * and the questions about the handle's device. Refusals come from the simulated disk itself or
 * from a fault planted on a chosen call, and the simulated DOS version changes how some of them
 * are read. After a failed open the number must be free and no handle may remain, a condition that
 * the looping tests also need in order to use the same number again.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/trim/trim_fixture.h"

namespace lopshear::trim {
namespace {

namespace error = fatal::error;
namespace dos = platform::dos_error;
using sim::FileCall;

constexpr const char* kBackup = "C:\\PCB\\CALLER.BAK";
constexpr const char* kLog = "C:\\PCB\\CALLER";

class OpenTest : public TrimFixture {
 protected:
  // The backup exists and the log does not. Tests use the missing log to show that a check comes
  // before any look at the disk, or create it themselves.
  OpenTest() {
    disk_.AddDirectory("C:\\PCB");
    disk_.AddFile(kBackup, "LINE\r\n");
  }

  // After a failed open nothing is left open and the number is free.
  void ExpectNothingOpen(int file_number) {
    EXPECT_FALSE(files_.IsOpen(file_number));
    EXPECT_EQ(disk_.OpenHandles(), 0u);
  }
};

// None of these cases plants a fault: the errors come from the checks of the arguments and from
// what the simulated disk holds.
TEST_F(OpenTest, NameAndNumberChecks) {
  struct Case {
    const char* what;
    std::string name;
    int number;
    int error;
  };
  // 0 and 256 are the values just outside the range of file numbers. Device names are recognised
  // without regard to case and even with text after the colon, so "lpt2:x" is not looked up as a
  // file.
  const std::vector<Case> cases = {
      {"empty name", "", 1, error::kBadFileNameOrNumber},
      {"number 0", kBackup, 0, error::kBadFileNameOrNumber},
      {"number 256", kBackup, 256, error::kBadFileNameOrNumber},
      {"device name", "COM1:", 1, error::kDeviceUnavailable},
      {"device name in small letters, more after it", "lpt2:x", 1, error::kDeviceUnavailable},
      {"wildcards in the last part", "C:\\PCB\\CALLER.*", 1, error::kBadFileName},
      {"question mark in the last part", "C:\\PCB\\CALL?R.BAK", 1, error::kBadFileName},
      {"forbidden character", "C:\\PCB\\CALL+ER", 1, error::kBadFileName},
      {"missing file", "C:\\PCB\\NOSUCH", 1, error::kFileNotFound},
      {"missing directory", "C:\\NODIR\\CALLER", 1, error::kPathNotFound},
  };
  // All cases run on the same files_ object. A refused open that kept number 1 would turn the next
  // case into a file already open error.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(ErrorOf([&] { files_.OpenInput(c.name, c.number); }), c.error);
    ExpectNothingOpen(c.number);
  }
}

TEST_F(OpenTest, AFileNumberOrFullNameAlreadyOpen) {
  files_.OpenInput(kBackup, 1);
  // The number check comes before the device name.
  EXPECT_EQ(ErrorOf([this] { files_.OpenOutput("LPT1:", 1); }), error::kFileAlreadyOpen);
  // The log does not exist, so file already open instead of file not found shows that the number
  // is checked before the disk is searched.
  EXPECT_EQ(ErrorOf([this] { files_.OpenInput(kLog, 1); }), error::kFileAlreadyOpen);
  // The same full name, written differently, for output under another number.
  EXPECT_EQ(ErrorOf([this] { files_.OpenOutput("c:\\pcb\\.\\caller.bak", 2); }),
            error::kFileAlreadyOpen);
  // A refused second open must neither claim its own number nor disturb the holder of the name,
  // which is still open under number 1.
  EXPECT_FALSE(files_.IsOpen(2));
  EXPECT_TRUE(files_.HoldsOpen(kBackup));
  EXPECT_FALSE(files_.HoldsOpen(kLog));
}

// The same DOS refusal can mean different things: the extended error code separates a sharing or
// lock violation from a plain denial, but it counts only from DOS version 3 on.
TEST_F(OpenTest, InputOpenRefusals) {
  struct Case {
    const char* what;
    sim::Fault fault;
    int major_version;
    int error;
  };
  // Access denied with a sharing violation gives permission denied under version 6 and a path/file
  // access error under version 2. Running out of handles gives file not found here, while opening
  // for output reports too many files.
  const std::vector<Case> cases = {
      {"path not found", DosFault(dos::kPathNotFound), 6, error::kPathNotFound},
      {"sharing violation", DosFault(dos::kAccessDenied, dos::kSharingViolation), 6,
       error::kPermissionDenied},
      {"lock violation", DosFault(dos::kAccessDenied, dos::kLockViolation), 6,
       error::kPermissionDenied},
      {"plain access denied", DosFault(dos::kAccessDenied), 6, error::kPathFileAccessError},
      {"sharing violation before version 3", DosFault(dos::kAccessDenied, dos::kSharingViolation),
       2, error::kPathFileAccessError},
      {"no free handle", DosFault(dos::kNoHandle), 6, error::kFileNotFound},
      {"file not found", DosFault(dos::kFileNotFound), 6, error::kFileNotFound},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    machine_.sim_process().SetVersion(c.major_version, 10);
    machine_.faults().Clear();
    // The fixture's machine is kept through the loop, so the fault goes on the next open, whatever
    // number of opens came before.
    machine_.faults().FailCallOfKind(FileCall::kOpen, CallsSoFar(machine_.faults(), FileCall::kOpen),
                                     c.fault);
    EXPECT_EQ(ErrorOf([this] { files_.OpenInput(kBackup, 1); }), c.error);
    ExpectNothingOpen(1);
  }
}

// The refusal of each step of opening for output: the open of an existing
// file, the creation of a missing one, and the second open after creating.
TEST_F(OpenTest, OutputOpenRefusals) {
  // exists decides which path OpenOutput takes. With the file present the first open is the one to
  // refuse; without it the first open fails by itself, the file is created, and the open with
  // index 1 follows.
  struct Case {
    const char* what;
    bool exists;
    FileCall call;
    std::size_t nth;  // which call of that kind fails
    sim::Fault fault;
    int major_version;
    int error;
  };
  // Creating has its own reading of access denied. With the extended code for a directory entry
  // that cannot be made it is too many files; without that code it is an access error. Before
  // version 3 the two cannot be told apart, and too many files is reported.
  const std::vector<Case> cases = {
      {"open: path not found", true, FileCall::kOpen, 0, DosFault(dos::kPathNotFound), 6,
       error::kPathNotFound},
      {"open: sharing violation", true, FileCall::kOpen, 0,
       DosFault(dos::kAccessDenied, dos::kSharingViolation), 6, error::kPermissionDenied},
      {"open: access denied", true, FileCall::kOpen, 0, DosFault(dos::kAccessDenied), 6,
       error::kPathFileAccessError},
      {"open: no free handle", true, FileCall::kOpen, 0, DosFault(dos::kNoHandle), 6,
       error::kTooManyFiles},
      {"create: file not found", false, FileCall::kCreate, 0, DosFault(dos::kFileNotFound), 6,
       error::kFileNotFound},
      {"create: directory full", false, FileCall::kCreate, 0,
       DosFault(dos::kAccessDenied, dos::kCannotMake), 6, error::kTooManyFiles},
      {"create: access denied", false, FileCall::kCreate, 0, DosFault(dos::kAccessDenied), 6,
       error::kPathFileAccessError},
      {"create: access denied before version 3", false, FileCall::kCreate, 0,
       DosFault(dos::kAccessDenied), 2, error::kTooManyFiles},
      {"create: no free handle", false, FileCall::kCreate, 0, DosFault(dos::kNoHandle), 6,
       error::kTooManyFiles},
      {"second open: access denied", false, FileCall::kOpen, 1, DosFault(dos::kAccessDenied), 6,
       error::kPathFileAccessError},
      {"second open: file not found", false, FileCall::kOpen, 1, DosFault(dos::kFileNotFound), 6,
       error::kFileNotFound},
      {"second open: no free handle", false, FileCall::kOpen, 1, DosFault(dos::kNoHandle), 6,
       error::kTooManyFiles},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new disk and machine per case make nth an absolute index and keep a log created by one
    // case from turning up in the next.
    sim::MemoryFiles disk;
    disk.AddDirectory("C:\\PCB");
    if (c.exists) disk.AddFile(kLog, "OLD");
    sim::SimMachine machine(80, 25, disk);
    machine.sim_process().SetVersion(c.major_version, 10);
    fatal::Termination termination(machine);
    TextFiles files(machine, termination);
    machine.faults().FailCallOfKind(c.call, c.nth, c.fault);
    int code = -1;
    try {
      files.OpenOutput(kLog, 2);
    } catch (const fatal::RunEnd& end) {
      code = end.error_code;
    }
    EXPECT_EQ(code, c.error);
    EXPECT_FALSE(files.IsOpen(2));
    EXPECT_EQ(disk.OpenHandles(), 0u);
    if (c.exists) {
      // Opening for output does not empty an existing file, so a refused open must leave the old
      // contents untouched.
      EXPECT_EQ(disk.Content(kLog), "OLD");
    }
  }
}

// Wildcards are refused on the name alone, whether in the name or in the extension, before any
// system call is made.
TEST_F(OpenTest, OutputToANameWithWildcardsIsABadName) {
  EXPECT_EQ(ErrorOf([this] { files_.OpenOutput("C:\\PCB\\CALL*", 2); }), error::kBadFileName);
  EXPECT_EQ(ErrorOf([this] { files_.OpenOutput("C:\\PCB\\CALLER.?", 2); }), error::kBadFileName);
  EXPECT_EQ(machine_.faults().calls(), 0u) << "nothing was asked of the system";
  ExpectNothingOpen(2);
}

// The refusal comes from the file's attribute, not from a planted fault. OpenOutput must not take
// it for a missing file and create a new one over it, which the unchanged "KEEP" confirms.
TEST_F(OpenTest, OutputToAReadOnlyFileIsAnAccessError) {
  disk_.AddFile(kLog, "KEEP", platform::attribute::kReadOnly);
  EXPECT_EQ(ErrorOf([this] { files_.OpenOutput(kLog, 2); }), error::kPathFileAccessError);
  EXPECT_EQ(disk_.Content(kLog), "KEEP");
  ExpectNothingOpen(2);
}

// An open consists of several calls, and a failure after the first one finds a handle already
// given out. Each step here fails later than the one before.
TEST_F(OpenTest, DeviceErrorsWhileOpening) {
  using namespace platform::critical_error;
  // Not ready inside the open: no handle was given, nothing to close.
  machine_.faults().FailCallOfKind(FileCall::kOpen, 0, CriticalFault(kNotReady, true));
  EXPECT_EQ(ErrorOf([this] { files_.OpenInput(kBackup, 1); }), error::kDiskNotReady);
  ExpectNothingOpen(1);
  // A failure when the handle's device information is asked for: the handle
  // is closed again.
  machine_.faults().Clear();
  // The failed open above never got as far as asking for device information, so index 0 is the
  // request made by the next open.
  machine_.faults().FailCallOfKind(FileCall::kGetDeviceInfo, 0, CriticalFault(kGeneralFailure, true));
  EXPECT_EQ(ErrorOf([this] { files_.OpenInput(kBackup, 1); }), error::kDeviceIoError);
  ExpectNothingOpen(1);
  // A device that cannot be switched to raw mode.
  disk_.AddDevice("C:\\AUX", platform::device_info::kCharacterDevice);
  machine_.faults().Clear();
  // Raw mode is set while a character device is being opened. Even a plain DOS refusal at this
  // step counts as a device I/O error, and the handle must be given back.
  machine_.faults().FailCallOfKind(FileCall::kSetDeviceInfo, 0, DosFault(dos::kInvalidFunction));
  EXPECT_EQ(ErrorOf([this] { files_.OpenInput("C:\\AUX", 1); }), error::kDeviceIoError);
  ExpectNothingOpen(1);
}

// Mistakes in the use of numbers are errors of the call alone and leave the open files as they
// were, unlike read and write failures, which drop the file.
TEST_F(OpenTest, WrongModeAndUnknownNumbers) {
  files_.OpenInput(kBackup, 1);
  files_.OpenOutput(kLog, 2);
  EXPECT_EQ(ErrorOf([this] { files_.AtEnd(2); }), error::kBadFileMode);
  // Reading from an output file gives input past end, whereas AtEnd on the same file gives bad
  // file mode. The two calls must keep these different errors.
  EXPECT_EQ(ErrorOf([this] { files_.ReadLine(2); }), error::kInputPastEnd);
  EXPECT_EQ(ErrorOf([this] { files_.WriteLine(1, "X"); }), error::kBadFileMode);
  EXPECT_EQ(ErrorOf([this] { files_.AtEnd(3); }), error::kBadFileNameOrNumber);
  EXPECT_EQ(ErrorOf([this] { files_.WriteLine(0, "X"); }), error::kBadFileNameOrNumber);
  // A number that was never opened is an error for CloseFile too; closing it is not silently
  // accepted.
  EXPECT_EQ(ErrorOf([this] { files_.CloseFile(9); }), error::kBadFileNameOrNumber);
  // None of these closed a file.
  EXPECT_TRUE(files_.IsOpen(1));
  EXPECT_TRUE(files_.IsOpen(2));
}

}  // namespace
}  // namespace lopshear::trim
