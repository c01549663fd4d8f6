#include "platform/host_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "tests/sim/scratch_directory.h"

namespace lopshear::platform {
namespace {

struct CriticalThrown {
  CriticalError report;
};

class HostFilesTest : public ::testing::Test {
 protected:
  HostFilesTest() : drives_(scratch_.path(), "", ""), files_(drives_) {}

  std::string ReadAll(Handle handle, std::size_t piece = 512) {
    std::string out;
    std::vector<char> buffer(piece);
    std::size_t done = 0;
    do {
      EXPECT_EQ(files_.Read(handle, buffer.data(), buffer.size(), done), 0);
      out.append(buffer.data(), done);
    } while (done > 0);
    return out;
  }
  int OpenRead(const std::string& path, Handle& handle) {
    return files_.Open(path, OpenAccess::kReadOnly, handle);
  }
  std::vector<std::string> FindAll(const std::string& pattern, std::uint8_t attributes) {
    std::vector<std::string> names;
    FindResult area;
    for (int error = files_.FindFirst(pattern, attributes, area); error == 0;
         error = files_.FindNext(area)) {
      names.push_back(area.name);
    }
    return names;
  }
  void ThrowOnCritical() {
    files_.SetCriticalErrorHandler([](const CriticalError& report) { throw CriticalThrown{report}; });
  }

  sim::ScratchDirectory scratch_;
  DriveMap drives_;
  HostFiles files_;
};

TEST_F(HostFilesTest, NamesMatchWithoutRegardToCase) {
  scratch_.Write("Pcb/Main/Caller", "log text");
  Handle handle = 0;
  ASSERT_EQ(OpenRead("C:\\PCB\\MAIN\\CALLER", handle), 0);
  EXPECT_GE(handle, HostFiles::kFirstHandle);
  EXPECT_EQ(ReadAll(handle), "log text");
  EXPECT_EQ(files_.Close(handle), 0);
  ASSERT_EQ(OpenRead("c:/pcb/main/caller", handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
  // Relative to the current directory of the drive (its root here).
  ASSERT_EQ(OpenRead("PCB\\MAIN\\.\\..\\MAIN\\CALLER", handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
}

TEST_F(HostFilesTest, LongHostNamesAreInvisible) {
  scratch_.Write("LongFileName.txt", "x");
  scratch_.Write("LongDirectory/CALLER", "x");
  scratch_.Write(".hidden", "x");
  scratch_.Write("SHORT.TXT", "x");
  Handle handle = 0;
  EXPECT_EQ(OpenRead("C:\\LONGFILE.TXT", handle), dos_error::kFileNotFound);
  EXPECT_EQ(OpenRead("C:\\LongFileName.txt", handle), dos_error::kFileNotFound);
  EXPECT_EQ(OpenRead("C:\\LONGDIRE\\CALLER", handle), dos_error::kPathNotFound);
  EXPECT_EQ(FindAll("C:\\*.*", attribute::kDirectory), std::vector<std::string>{"SHORT.TXT"});
}

TEST_F(HostFilesTest, MissingNamesDrivesAndHandles) {
  scratch_.Write("PCB/CALLER", "x");
  Handle handle = 0;
  struct Case {
    const char* path;
    int error;
  };
  const Case cases[] = {
      {"C:\\PCB\\NOFILE", dos_error::kFileNotFound}, {"C:\\NODIR\\CALLER", dos_error::kPathNotFound},
      {"C:\\PCB\\CALLER\\X", dos_error::kPathNotFound}, {"Q:\\PCB\\CALLER", dos_error::kPathNotFound},
      {"C:\\..\\PCB\\CALLER", dos_error::kPathNotFound}, {"C:\\PCB\\CALL*", dos_error::kFileNotFound},
      {"C:\\PCB", dos_error::kAccessDenied},  // a directory is no file to open
  };
  for (const auto& c : cases) EXPECT_EQ(OpenRead(c.path, handle), c.error) << c.path;
  EXPECT_EQ(files_.ExtendedError(), dos_error::kAccessDenied);

  std::string directory;
  EXPECT_EQ(files_.CurrentDirectory(17, directory), dos_error::kInvalidDrive);
  EXPECT_EQ(files_.CurrentDrive(), 2);
  char byte;
  std::size_t done = 0;
  EXPECT_EQ(files_.Read(7, &byte, 1, done), dos_error::kInvalidHandle);
  EXPECT_EQ(files_.Close(3), dos_error::kInvalidHandle);
}

TEST_F(HostFilesTest, FileWithoutOwnerWriteBitIsReadOnly) {
  // Checked by the owner's write bit, so the rule holds for root as well.
  scratch_.Write("PCB/CALLER", "keep");
  chmod((scratch_ / "PCB/CALLER").c_str(), 0444);
  Handle handle = 0;
  EXPECT_EQ(files_.Open("C:\\PCB\\CALLER", OpenAccess::kWriteOnly, handle), dos_error::kAccessDenied);
  EXPECT_EQ(files_.Open("C:\\PCB\\CALLER", OpenAccess::kReadWrite, handle), dos_error::kAccessDenied);
  EXPECT_EQ(files_.Create("C:\\PCB\\CALLER", 0, handle), dos_error::kAccessDenied);
  EXPECT_EQ(files_.Delete("C:\\PCB\\CALLER"), dos_error::kAccessDenied);
  EXPECT_EQ(scratch_.Read("PCB/CALLER"), "keep");

  FindResult area;
  ASSERT_EQ(files_.FindFirst("C:\\PCB\\CALLER", 0, area), 0);
  EXPECT_EQ(area.attributes & attribute::kReadOnly, attribute::kReadOnly);
  ASSERT_EQ(OpenRead("C:\\PCB\\CALLER", handle), 0);
  EXPECT_EQ(ReadAll(handle), "keep");
  EXPECT_EQ(files_.Close(handle), 0);
}

TEST_F(HostFilesTest, HostPermissionDenialIsAccessDenied) {
  if (geteuid() == 0) GTEST_SKIP() << "the host grants root every access";
  scratch_.Write("PCB/CALLER", "x");
  chmod((scratch_ / "PCB/CALLER").c_str(), 0200);  // writable, not readable
  Handle handle = 0;
  EXPECT_EQ(OpenRead("C:\\PCB\\CALLER", handle), dos_error::kAccessDenied);
  chmod((scratch_ / "PCB").c_str(), 0);
  EXPECT_EQ(OpenRead("C:\\PCB\\CALLER", handle), dos_error::kAccessDenied);
}

TEST_F(HostFilesTest, CreateWriteAndCut) {
  scratch_.Write("PCB/CALLER", "old contents that are longer");
  Handle handle = 0;
  ASSERT_EQ(files_.Create("C:\\PCB\\CALLER", 0, handle), 0);
  EXPECT_EQ(scratch_.Read("PCB/CALLER"), "");
  std::size_t done = 0;
  ASSERT_EQ(files_.Write(handle, "new text", 8, done), 0);
  EXPECT_EQ(done, 8u);
  EXPECT_EQ(files_.Commit(handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(scratch_.Read("PCB/CALLER"), "new text");

  // A write of zero bytes cuts the file where it stands.
  ASSERT_EQ(files_.Open("C:\\PCB\\CALLER", OpenAccess::kWriteOnly, handle), 0);
  ASSERT_EQ(files_.Write(handle, "N", 1, done), 0);
  ASSERT_EQ(files_.Write(handle, "", 0, done), 0);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(scratch_.Read("PCB/CALLER"), "N");

  // Created with the read-only attribute: writable through this handle only.
  ASSERT_EQ(files_.Create("C:\\PCB\\LOCKED", attribute::kReadOnly, handle), 0);
  EXPECT_EQ(files_.Write(handle, "ab", 2, done), 0);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(files_.Open("C:\\PCB\\LOCKED", OpenAccess::kWriteOnly, handle), dos_error::kAccessDenied);
}

TEST_F(HostFilesTest, WrongDirectionOnAHandleIsAccessDenied) {
  scratch_.Write("CALLER", "abc");
  Handle reader = 0;
  Handle writer = 0;
  ASSERT_EQ(OpenRead("C:\\CALLER", reader), 0);
  ASSERT_EQ(files_.Open("C:\\CALLER", OpenAccess::kWriteOnly, writer), 0);
  char buffer[4];
  std::size_t done = 0;
  EXPECT_EQ(files_.Write(reader, "x", 1, done), dos_error::kAccessDenied);
  EXPECT_EQ(files_.Read(writer, buffer, sizeof buffer, done), dos_error::kAccessDenied);
  EXPECT_EQ(files_.Close(reader), 0);
  EXPECT_EQ(files_.Close(writer), 0);
}

TEST_F(HostFilesTest, ReadAheadDeliversEveryByteInOrder) {
  std::string content;
  for (int i = 0; i < 300000; ++i) content += static_cast<char>('a' + i % 23);
  scratch_.Write("BIG.LOG", content);
  for (std::size_t piece : {std::size_t{512}, std::size_t{1}, std::size_t{100000}}) {
    Handle handle = 0;
    ASSERT_EQ(OpenRead("C:\\BIG.LOG", handle), 0);
    EXPECT_EQ(ReadAll(handle, piece), content) << piece;
    EXPECT_EQ(files_.Close(handle), 0);
  }
}

TEST_F(HostFilesTest, HandleTableHasALimit) {
  scratch_.Write("CALLER", "x");
  std::set<Handle> handles;
  for (int i = 0; i < HostFiles::kMaxOpenFiles; ++i) {
    Handle handle = 0;
    ASSERT_EQ(OpenRead("C:\\CALLER", handle), 0);
    EXPECT_GE(handle, HostFiles::kFirstHandle);
    handles.insert(handle);
  }
  EXPECT_EQ(handles.size(), static_cast<std::size_t>(HostFiles::kMaxOpenFiles));
  Handle extra = 0;
  EXPECT_EQ(OpenRead("C:\\CALLER", extra), dos_error::kNoHandle);
  EXPECT_EQ(files_.Create("C:\\NEW", 0, extra), dos_error::kNoHandle);
  EXPECT_FALSE(scratch_.Exists("NEW"));
  EXPECT_EQ(files_.Close(*handles.begin()), 0);
  EXPECT_EQ(OpenRead("C:\\CALLER", extra), 0);
  EXPECT_EQ(extra, *handles.begin());
}

TEST_F(HostFilesTest, FindFirstAndNextWithSearchAttributes) {
  scratch_.Write("PCB/CALLER", "12345");
  scratch_.Write("PCB/caller.bak", "1");
  scratch_.Write("PCB/CALLER2", "1");
  scratch_.Write("PCB/OTHER", "1");
  scratch_.MakeDirectory("PCB/CALLDIR");
  ASSERT_EQ(mkfifo((scratch_ / "PCB/CALLPIPE").c_str(), 0600), 0);
  chmod((scratch_ / "PCB/CALLER2").c_str(), 0444);

  using Names = std::vector<std::string>;
  EXPECT_EQ(FindAll("C:\\PCB\\CALL*", 0), (Names{"CALLER", "CALLER2"}));
  EXPECT_EQ(FindAll("C:\\PCB\\CALL*.*", 0), (Names{"CALLER", "CALLER2", "CALLER.BAK"}));
  EXPECT_EQ(FindAll("C:\\PCB\\CALL*", attribute::kDirectory), (Names{"CALLDIR", "CALLER", "CALLER2"}));
  EXPECT_EQ(FindAll("C:\\PCB\\CALL*", attribute::kSystem), (Names{"CALLER", "CALLER2", "CALLPIPE"}));
  EXPECT_EQ(FindAll("C:\\PCB\\*.BAK", 0), (Names{"CALLER.BAK"}));
  EXPECT_EQ(FindAll("C:\\PCB\\CALLDIR", 0), Names{});

  FindResult area;
  ASSERT_EQ(files_.FindFirst("C:\\PCB\\CALLER", 0, area), 0);
  EXPECT_EQ(area.name, "CALLER");
  EXPECT_EQ(area.size, 5u);
  EXPECT_EQ(area.attributes & attribute::kReadOnly, 0);
  EXPECT_EQ(files_.FindNext(area), dos_error::kNoMoreFiles);
  EXPECT_EQ(files_.FindNext(area), dos_error::kNoMoreFiles);

  EXPECT_EQ(files_.FindFirst("C:\\PCB\\NOTHING*", 0, area), dos_error::kFileNotFound);
  EXPECT_EQ(files_.FindFirst("C:\\NODIR\\*.*", 0, area), dos_error::kPathNotFound);
  EXPECT_EQ(files_.FindFirst("C:\\PCB\\", 0, area), dos_error::kFileNotFound);
  EXPECT_EQ(files_.FindFirst("Q:\\PCB\\CALLER", 0, area), dos_error::kPathNotFound);
}

TEST_F(HostFilesTest, SearchesKeepTheirStateInTheirOwnAreas) {
  scratch_.Write("A1", "");
  scratch_.Write("A2", "");
  scratch_.Write("B1", "");
  FindResult first;
  FindResult second;
  ASSERT_EQ(files_.FindFirst("C:\\A*", 0, first), 0);
  ASSERT_EQ(files_.FindFirst("C:\\B*", 0, second), 0);
  // Deleting what was found does not disturb the search.
  EXPECT_EQ(files_.Delete("C:\\" + first.name), 0);
  EXPECT_EQ(first.name, "A1");
  ASSERT_EQ(files_.FindNext(first), 0);
  EXPECT_EQ(first.name, "A2");
  EXPECT_EQ(second.name, "B1");
  EXPECT_EQ(files_.FindNext(second), dos_error::kNoMoreFiles);
}

TEST_F(HostFilesTest, DeletedFileKeepsItsHostSpellingWhenMadeAgain) {
  scratch_.Write("pcb/Caller", "old");
  EXPECT_EQ(files_.Delete("C:\\PCB\\CALLER"), 0);
  EXPECT_FALSE(scratch_.Exists("pcb/Caller"));
  Handle handle = 0;
  ASSERT_EQ(files_.Create("C:\\PCB\\CALLER", 0, handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_TRUE(scratch_.Exists("pcb/Caller"));
  EXPECT_FALSE(scratch_.Exists("pcb/CALLER"));

  // A new name takes the spelling DOS gave it.
  ASSERT_EQ(files_.Create("C:\\PCB\\caller.bak", 0, handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_TRUE(scratch_.Exists("pcb/CALLER.BAK"));

  EXPECT_EQ(files_.Delete("C:\\PCB\\CALLER"), 0);
  EXPECT_EQ(files_.Delete("C:\\PCB\\CALLER"), dos_error::kFileNotFound);
  EXPECT_EQ(files_.Delete("C:\\PCB"), dos_error::kAccessDenied);
}

TEST_F(HostFilesTest, FullDiskIsAShortWrite) {
  Handle handle = 0;
  ASSERT_EQ(files_.Create("C:\\CALLER", 0, handle), 0);
  std::size_t done = 99;
  files_.SetWriteCall([](int, const void*, std::size_t) -> ssize_t {
    errno = ENOSPC;
    return -1;
  });
  EXPECT_EQ(files_.Write(handle, "abcd", 4, done), 0);
  EXPECT_EQ(done, 0u);
  files_.SetWriteCall([](int fd, const void* buffer, std::size_t) { return write(fd, buffer, 2); });
  EXPECT_EQ(files_.Write(handle, "abcd", 4, done), 0);
  EXPECT_EQ(done, 2u);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(scratch_.Read("CALLER"), "ab");
}

TEST_F(HostFilesTest, DeviceFailuresGoToTheHandler) {
  struct Case {
    int host_errno;
    int critical;
  };
  const Case cases[] = {
      {EIO, critical_error::kWriteFault},
      {EROFS, critical_error::kWriteProtected},
      {ENXIO, critical_error::kNotReady},
  };
  for (const auto& c : cases) {
    Handle handle = 0;
    ASSERT_EQ(files_.Create("C:\\CALLER", 0, handle), 0);
    const int failure = c.host_errno;
    files_.SetWriteCall([failure](int, const void*, std::size_t) -> ssize_t {
      errno = failure;
      return -1;
    });
    std::size_t done = 0;
    files_.SetCriticalErrorHandler({});
    EXPECT_EQ(files_.Write(handle, "x", 1, done), dos_error::kFailOnCritical);
    EXPECT_EQ(files_.ExtendedError(), 19 + c.critical);

    ThrowOnCritical();
    try {
      files_.Write(handle, "x", 1, done);
      ADD_FAILURE() << "no device error for errno " << c.host_errno;
    } catch (const CriticalThrown& thrown) {
      EXPECT_EQ(thrown.report.error, c.critical);
      EXPECT_TRUE(thrown.report.on_disk);
      EXPECT_TRUE(thrown.report.block_device);
    }
    // The handle outlives the failure: the caller closes it.
    EXPECT_EQ(files_.Close(handle), 0);
    files_.SetWriteCall([](int fd, const void* buffer, std::size_t count) { return write(fd, buffer, count); });
  }
}

TEST(HostFilesDrives, MissingDriveFolderIsNotReady) {
  sim::ScratchDirectory scratch;
  const DriveMap drives(scratch.path(), "D=" + scratch / "removed", "");
  HostFiles files(drives);
  std::optional<CriticalError> seen;
  files.SetCriticalErrorHandler([&](const CriticalError& report) {
    seen = report;
    throw std::runtime_error("device error");
  });
  Handle handle = 0;
  EXPECT_THROW(files.Open("D:\\PCB\\CALLER", OpenAccess::kReadOnly, handle), std::runtime_error);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->error, critical_error::kNotReady);
  EXPECT_TRUE(seen->on_disk);
  FindResult area;
  seen.reset();
  EXPECT_THROW(files.FindFirst("D:\\PCB\\CALLER", 0, area), std::runtime_error);
  EXPECT_TRUE(seen.has_value());
}

TEST(HostFilesDrives, CurrentDirectoryComesFromTheStartingDirectory) {
  sim::ScratchDirectory scratch;
  scratch.Write("bbs/pcb/main/CALLER", "here");
  const DriveMap drives(scratch / "bbs/pcb/main", "D=" + scratch / "bbs", "");
  HostFiles files(drives);
  EXPECT_EQ(files.CurrentDrive(), 3);
  std::string directory;
  ASSERT_EQ(files.CurrentDirectory(0, directory), 0);
  EXPECT_EQ(directory, "PCB\\MAIN");
  ASSERT_EQ(files.CurrentDirectory(4, directory), 0);
  EXPECT_EQ(directory, "PCB\\MAIN");
  Handle handle = 0;
  ASSERT_EQ(files.Open("CALLER", OpenAccess::kReadOnly, handle), 0);
  EXPECT_EQ(files.Close(handle), 0);
  ASSERT_EQ(files.Open("D:CALLER", OpenAccess::kReadOnly, handle), 0);
  EXPECT_EQ(files.Close(handle), 0);
}

TEST_F(HostFilesTest, DeviceInformation) {
  scratch_.Write("CALLER", "x");
  Handle file = 0;
  ASSERT_EQ(OpenRead("C:\\CALLER", file), 0);
  std::uint16_t info = 0xFFFF;
  ASSERT_EQ(files_.GetDeviceInfo(file, info), 0);
  EXPECT_EQ(info, 2);  // a disk file on drive C:
  EXPECT_EQ(files_.SetDeviceInfo(file, device_info::kRawMode), dos_error::kInvalidFunction);
  EXPECT_EQ(files_.Close(file), 0);

  Handle null_device = 0;
  ASSERT_EQ(files_.Open("C:\\PCB\\..\\nul", OpenAccess::kWriteOnly, null_device), 0);
  ASSERT_EQ(files_.GetDeviceInfo(null_device, info), 0);
  EXPECT_EQ(info, device_info::kCharacterDevice | device_info::kNullDevice);
  ASSERT_EQ(files_.SetDeviceInfo(null_device, info | device_info::kRawMode), 0);
  ASSERT_EQ(files_.GetDeviceInfo(null_device, info), 0);
  EXPECT_EQ(info & device_info::kRawMode, device_info::kRawMode);
  std::size_t done = 0;
  EXPECT_EQ(files_.Write(null_device, "gone", 4, done), 0);
  EXPECT_EQ(done, 4u);
  EXPECT_EQ(files_.Close(null_device), 0);
  EXPECT_FALSE(scratch_.Exists("NUL"));
}

TEST(HostErrors, ErrnoBecomesWhatAPcWouldReport) {
  struct Case {
    int host_errno;
    Transfer transfer;
    bool critical;
    int error;  // the DOS error, or the critical error number
  };
  const Case cases[] = {
      {ENOENT, Transfer::kRead, false, dos_error::kFileNotFound},
      {ENOTDIR, Transfer::kRead, false, dos_error::kPathNotFound},
      {EACCES, Transfer::kRead, false, dos_error::kAccessDenied},
      {EPERM, Transfer::kWrite, false, dos_error::kAccessDenied},
      {EISDIR, Transfer::kWrite, false, dos_error::kAccessDenied},
      {EMFILE, Transfer::kRead, false, dos_error::kNoHandle},
      {ENFILE, Transfer::kRead, false, dos_error::kNoHandle},
      {EROFS, Transfer::kWrite, true, critical_error::kWriteProtected},
      {ENXIO, Transfer::kRead, true, critical_error::kNotReady},
      {ENODEV, Transfer::kRead, true, critical_error::kNotReady},
      {EIO, Transfer::kRead, true, critical_error::kReadFault},
      {EIO, Transfer::kWrite, true, critical_error::kWriteFault},
  };
  for (const auto& c : cases) {
    for (bool on_disk : {true, false}) {
      const HostFailure failure = MapHostError(c.host_errno, c.transfer, on_disk);
      EXPECT_EQ(failure.critical, c.critical) << c.host_errno;
      if (c.critical) {
        EXPECT_EQ(failure.report.error, c.error) << c.host_errno;
        EXPECT_EQ(failure.report.on_disk, on_disk);
        EXPECT_EQ(failure.error, dos_error::kFailOnCritical);
        EXPECT_EQ(failure.extended_error, 19 + c.error);
      } else {
        EXPECT_EQ(failure.error, c.error) << c.host_errno;
      }
    }
  }
  // A busy program file: access denied, a sharing violation by the extended error.
  EXPECT_EQ(MapHostError(ETXTBSY, Transfer::kWrite, true).extended_error, dos_error::kSharingViolation);
}

TEST_F(HostFilesTest, HostFullDeviceGivesAShortWriteAndIsNeverDeleted) {
  if (access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no full device on this host";
  ASSERT_EQ(symlink("/dev/full", (scratch_ / "FULL").c_str()), 0);
  ASSERT_EQ(mkfifo((scratch_ / "PIPE").c_str(), 0600), 0);
  Handle handle = 0;
  ASSERT_EQ(files_.Create("C:\\FULL", 0, handle), 0);
  std::size_t done = 9;
  EXPECT_EQ(files_.Write(handle, "abc", 3, done), 0);
  EXPECT_EQ(done, 0u);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_EQ(files_.Delete("C:\\FULL"), dos_error::kAccessDenied);
  EXPECT_EQ(files_.Delete("C:\\PIPE"), dos_error::kAccessDenied);
  EXPECT_EQ(files_.Open("C:\\PIPE", OpenAccess::kReadOnly, handle), dos_error::kAccessDenied);
  EXPECT_TRUE(scratch_.Exists("FULL"));
  EXPECT_TRUE(scratch_.Exists("PIPE"));
}

TEST(HostFilesDevices, TerminalIsTheConsoleAndAbsentDevicesAreNotReady) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
  const std::string terminal = ptsname(master);
  const auto slash = terminal.rfind('/');
  sim::ScratchDirectory scratch;
  const DriveMap drives(scratch.path(), "D=" + terminal.substr(0, slash), "");
  HostFiles files(drives);
  Handle handle = 0;
  ASSERT_EQ(files.Open("D:\\" + terminal.substr(slash + 1), OpenAccess::kReadWrite, handle), 0);
  std::uint16_t info = 0;
  ASSERT_EQ(files.GetDeviceInfo(handle, info), 0);
  EXPECT_EQ(info, device_info::kCharacterDevice | device_info::kConsoleInput | device_info::kConsoleOutput);
  EXPECT_EQ(files.Close(handle), 0);
  close(master);

  std::optional<CriticalError> seen;
  files.SetCriticalErrorHandler([&](const CriticalError& report) {
    seen = report;
    throw std::runtime_error("device error");
  });
  EXPECT_THROW(files.Open("C:\\PRN", OpenAccess::kWriteOnly, handle), std::runtime_error);
  ASSERT_TRUE(seen.has_value());
  EXPECT_EQ(seen->error, critical_error::kNotReady);
  EXPECT_FALSE(seen->on_disk);
}

}  // namespace
}  // namespace lopshear::platform
