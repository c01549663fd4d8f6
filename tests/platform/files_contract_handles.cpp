// Contract cases of open handles: what each allows, their device words,
// the null device and the cut by a write of zero bytes.
#include "tests/platform/files_contract.h"

namespace lopshear::contract {
namespace {

TEST_P(FilesContract, HandleRefusesWhatItWasNotOpenedFor) {
  SetUpFiles({{"A.TXT", "bytes"}});
  Handle handle = 0;
  char buffer[8];
  // A value that no call here would give, so the check for 0 shows that the refused write did set
  // the count.
  std::size_t done = 99;
  ASSERT_EQ(files().Open("A.TXT", OpenAccess::kReadOnly, handle), 0);
  EXPECT_EQ(files().Write(handle, "xy", 2, done), dos_error::kAccessDenied);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(files().Close(handle), 0);
  ASSERT_EQ(files().Open("A.TXT", OpenAccess::kWriteOnly, handle), 0);
  EXPECT_EQ(files().Read(handle, buffer, sizeof buffer, done), dos_error::kAccessDenied);
  EXPECT_EQ(files().Close(handle), 0);
  EXPECT_EQ(files().Close(handle), dos_error::kInvalidHandle);
  // Neither the refused write nor opening for writing only may change the file: opening does not
  // empty it as creating does.
  EXPECT_EQ(Contents("A.TXT"), "bytes");
}

// ---- device information

TEST_P(FilesContract, DeviceWordOfADiskFileIsItsDrive) {
  SetUpFiles(SmallTree());
  // One relative path and one full path: the drive number has to be right in both. A is 0, so a
  // base on C: gives 2.
  for (const std::string& path : {std::string("A.TXT"), At("SUB\\B.TXT")}) {
    Handle handle = 0;
    ASSERT_EQ(files().Open(path, OpenAccess::kReadOnly, handle), 0) << path;
    // All bits are set beforehand, so a call that succeeded without filling the word would fail
    // the checks below.
    std::uint16_t info = 0xFFFF;
    EXPECT_EQ(files().GetDeviceInfo(handle, info), 0);
    EXPECT_EQ(info & device_info::kCharacterDevice, 0) << path;
    EXPECT_EQ(info & device_info::kDriveMask, Drive() - 'A') << path;
    EXPECT_EQ(files().Close(handle), 0);
  }
}

// NUL is in every folder, with any extension; it takes every byte and
// gives none.
TEST_P(FilesContract, NulIsTheNullDeviceEverywhere) {
  SetUpFiles(SmallTree());
  const std::vector<std::string> host_names = under().HostNames();
  for (const std::string& path : {std::string("NUL"), std::string("nul"), std::string("SUB\\NUL"),
                                  std::string("NUL.TXT"), At("NUL")}) {
    Handle handle = 0;
    ASSERT_EQ(files().Open(path, OpenAccess::kReadWrite, handle), 0) << path;
    std::uint16_t info = 0;
    EXPECT_EQ(files().GetDeviceInfo(handle, info), 0);
    EXPECT_EQ(info & (device_info::kCharacterDevice | device_info::kNullDevice),
              device_info::kCharacterDevice | device_info::kNullDevice)
        << path;
    // The null device is a character device like the console, so the test for a console must not
    // go by that bit alone.
    EXPECT_FALSE(device_info::IsConsole(info, device_info::kConsoleOutput)) << path;
    std::size_t done = 0;
    EXPECT_EQ(files().Write(handle, "bytes", 5, done), 0);
    EXPECT_EQ(done, 5u);
    // The five bytes just written are gone: the first read already gives none.
    EXPECT_EQ(ReadAll(handle), "") << path;
    EXPECT_EQ(files().Close(handle), 0);
  }
  Handle handle = 0;
  ASSERT_EQ(files().Create("NUL", 0, handle), 0);
  EXPECT_EQ(files().Close(handle), 0);
  EXPECT_EQ(under().HostNames(), host_names);  // no file made for it
  // The device name is not enough by itself. The folder in front of it must exist, as SUB does
  // above and NODIR does not.
  EXPECT_EQ(files().Open("NODIR\\NUL", OpenAccess::kReadOnly, handle), dos_error::kPathNotFound);
}

// A device takes raw mode and reports it; a disk file has no device word
// to set.
TEST_P(FilesContract, RawModeIsSetOnDevicesOnly) {
  SetUpFiles(SmallTree());
  Handle device = 0;
  ASSERT_EQ(files().Open("NUL", OpenAccess::kReadWrite, device), 0);
  std::uint16_t info = 0;
  // The word is read first so that only the raw bit changes and the others go back as they were.
  // It is read again after each change, since the return value alone would not show that the
  // device kept the mode.
  ASSERT_EQ(files().GetDeviceInfo(device, info), 0);
  EXPECT_EQ(files().SetDeviceInfo(device, info | device_info::kRawMode), 0);
  ASSERT_EQ(files().GetDeviceInfo(device, info), 0);
  EXPECT_NE(info & device_info::kRawMode, 0);
  EXPECT_EQ(files().SetDeviceInfo(device, info & ~device_info::kRawMode), 0);
  ASSERT_EQ(files().GetDeviceInfo(device, info), 0);
  EXPECT_EQ(info & device_info::kRawMode, 0);
  EXPECT_EQ(files().Close(device), 0);
  Handle file = 0;
  ASSERT_EQ(files().Open("A.TXT", OpenAccess::kReadOnly, file), 0);
  // An open disk file refuses the call itself, with kInvalidFunction; once the handle is closed
  // the answer is kInvalidHandle.
  EXPECT_EQ(files().SetDeviceInfo(file, device_info::kRawMode), dos_error::kInvalidFunction);
  EXPECT_EQ(files().Close(file), 0);
  EXPECT_EQ(files().GetDeviceInfo(file, info), dos_error::kInvalidHandle);
}

// ---- a write of zero bytes

struct CutCase {
  std::string before;
  std::size_t read_first;     // bytes read before the writes
  std::string written_first;  // written before the cut
  std::string after;
};

TEST_P(FilesContract, ZeroByteWriteCutsTheFileAtThePosition) {
  SetUpFiles({});
  // With "0123456789", reading 2 bytes puts the position at 2 and writing "ab" moves it to 4, so
  // the file holds 01ab456789 until the write of zero bytes cuts it to 01ab. At position 10 there
  // is nothing behind to cut. In the last case the text first grows the file to 8 bytes, and the
  // cut at its new end keeps them all.
  const std::vector<CutCase> cases = {
      {"0123456789", 4, "", "0123"},
      {"0123456789", 0, "", ""},
      {"0123456789", 2, "ab", "01ab"},
      {"0123456789", 10, "", "0123456789"},
      {"0123", 4, "tail", "0123tail"},
  };
  for (const CutCase& c : cases) {
    SCOPED_TRACE(c.before + " read " + std::to_string(c.read_first) + " write " + c.written_first);
    Handle handle = 0;
    // Every case uses the same name, so it relies on Create emptying what the case before it left.
    ASSERT_EQ(files().Create("CUT.TXT", 0, handle), 0);
    WriteText(handle, c.before);
    ASSERT_EQ(files().Close(handle), 0);
    // Opening again puts the position back to 0, so that the read below alone decides where the
    // writes begin.
    ASSERT_EQ(files().Open("CUT.TXT", OpenAccess::kReadWrite, handle), 0);
    // With read_first 0 the buffer is empty and the read asks for no bytes; unlike a write of that
    // length, it must leave the file as it is.
    std::string buffer(c.read_first, '\0');
    std::size_t done = 0;
    ASSERT_EQ(files().Read(handle, buffer.data(), buffer.size(), done), 0);
    ASSERT_EQ(done, c.read_first);
    if (!c.written_first.empty()) WriteText(handle, c.written_first);
    // Set to a value that is not 0, so that the check below sees whether the cut reports its
    // count.
    done = 99;
    EXPECT_EQ(files().Write(handle, "", 0, done), 0);
    EXPECT_EQ(done, 0u);
    EXPECT_EQ(files().Close(handle), 0);
    // Read back through a new handle after the close, so this is what the file itself holds.
    EXPECT_EQ(Contents("CUT.TXT"), c.after);
  }
}

}  // namespace
}  // namespace lopshear::contract
