#include "platform/host_files.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sys/wait.h>

#include <cerrno>
#include <filesystem>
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

TEST_F(HostFilesTest, CopyFileCopiesWhatIsLeftToRead) {
  std::string content;
  for (int i = 0; i < 300000; ++i) content += static_cast<char>('a' + i % 23);
  scratch_.Write("BIG.LOG", content);
  for (std::size_t already_read : {std::size_t{0}, std::size_t{100}, std::size_t{70000}}) {
    SCOPED_TRACE(already_read);
    Handle from = 0;
    Handle to = 0;
    ASSERT_EQ(OpenRead("C:\\BIG.LOG", from), 0);
    std::string head(already_read, '\0');
    std::size_t done = 0;
    ASSERT_EQ(files_.Read(from, head.data(), head.size(), done), 0);
    ASSERT_EQ(files_.Create("C:\\COPY.LOG", 0, to), 0);
    std::uint64_t copied = 0;
    EXPECT_EQ(files_.CopyFile(from, to, copied), 0);
    EXPECT_EQ(copied, content.size() - already_read);
    EXPECT_EQ(files_.Close(to), 0);
    EXPECT_EQ(files_.Close(from), 0);
    EXPECT_TRUE(scratch_.Read("COPY.LOG") == content.substr(already_read));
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
  // A pipe is no file for DOS, whatever the search asks for.
  EXPECT_EQ(FindAll("C:\\PCB\\CALL*", attribute::kSystem), (Names{"CALLER", "CALLER2"}));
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

TEST_F(HostFilesTest, DevicesPipesAndDanglingLinksAreInvisible) {
  ASSERT_EQ(symlink("/dev/zero", (scratch_ / "ZERO").c_str()), 0);
  ASSERT_EQ(symlink((scratch_ / "NOWHERE").c_str(), (scratch_ / "DANGLING").c_str()), 0);
  ASSERT_EQ(mkfifo((scratch_ / "PIPE").c_str(), 0600), 0);
  for (const char* name : {"C:\\ZERO", "C:\\DANGLING", "C:\\PIPE"}) {
    SCOPED_TRACE(name);
    Handle handle = 0;
    EXPECT_EQ(OpenRead(name, handle), dos_error::kFileNotFound);
    EXPECT_EQ(files_.Delete(name), dos_error::kFileNotFound);
    EXPECT_EQ(files_.Replace(name, handle), dos_error::kFileNotFound);
    // A new file may not take a name that a host entry holds.
    EXPECT_EQ(files_.Create(name, 0, handle), dos_error::kAccessDenied);
    FindResult area;
    EXPECT_EQ(files_.FindFirst(name, attribute::kSystem, area), dos_error::kFileNotFound);
  }
  EXPECT_FALSE(scratch_.Exists("NOWHERE"));
  struct stat info {};
  EXPECT_EQ(lstat((scratch_ / "PIPE").c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(HostFilesTest, SymbolicLinksAreFollowedForReadingOnly) {
  scratch_.Write("CALLER", "the log");
  scratch_.Write("outside/VICTIM", "elsewhere");
  ASSERT_EQ(symlink((scratch_ / "CALLER").c_str(), (scratch_ / "CALLER.BAK").c_str()), 0);
  ASSERT_EQ(symlink((scratch_ / "outside/VICTIM").c_str(), (scratch_ / "OUT").c_str()), 0);
  Handle handle = 0;
  ASSERT_EQ(OpenRead("C:\\CALLER.BAK", handle), 0);
  EXPECT_EQ(ReadAll(handle), "the log");
  EXPECT_EQ(files_.Close(handle), 0);
  for (const char* name : {"C:\\CALLER.BAK", "C:\\OUT"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(files_.Open(name, OpenAccess::kWriteOnly, handle), dos_error::kAccessDenied);
    EXPECT_EQ(files_.Open(name, OpenAccess::kReadWrite, handle), dos_error::kAccessDenied);
    EXPECT_EQ(files_.Create(name, 0, handle), dos_error::kAccessDenied);
    EXPECT_EQ(files_.Delete(name), dos_error::kAccessDenied);
    EXPECT_EQ(files_.Replace(name, handle), dos_error::kAccessDenied);
    EXPECT_NE(files_.LastHostCause().reason.find("symbolic link"), std::string::npos);
  }
  EXPECT_EQ(scratch_.Read("CALLER"), "the log");
  EXPECT_EQ(scratch_.Read("outside/VICTIM"), "elsewhere");
  EXPECT_EQ(files_.OpenHandles(), 0u);
}

TEST_F(HostFilesTest, ANameThatTwoHostEntriesMatchIsRefusedAndTouchesNeither) {
  scratch_.Write("PCB/CALLER", "upper");
  scratch_.Write("PCB/caller", "lower");
  scratch_.Write("Main/CALLER", "in Main");
  scratch_.Write("MAIN/CALLER", "in MAIN");
  scratch_.MakeDirectory("Files");
  scratch_.Write("FILES", "a file");
  for (const char* name : {"C:\\PCB\\CALLER", "C:\\MAIN\\CALLER", "C:\\FILES"}) {
    SCOPED_TRACE(name);
    Handle handle = 0;
    EXPECT_EQ(OpenRead(name, handle), dos_error::kAccessDenied);
    EXPECT_EQ(files_.Create(name, 0, handle), dos_error::kAccessDenied);
    EXPECT_EQ(files_.Delete(name), dos_error::kAccessDenied);
    EXPECT_EQ(files_.Replace(name, handle), dos_error::kAccessDenied);
    FindResult area;
    EXPECT_EQ(files_.FindFirst(name, 0, area), dos_error::kAccessDenied);
    EXPECT_NE(files_.LastHostCause().reason.find("two host files match one DOS name"),
              std::string::npos);
  }
  // A search with wildcards names the shared name once.
  EXPECT_EQ(FindAll("C:\\PCB\\*.*", 0), std::vector<std::string>{"CALLER"});
  EXPECT_EQ(scratch_.Read("PCB/CALLER"), "upper");
  EXPECT_EQ(scratch_.Read("PCB/caller"), "lower");
  EXPECT_EQ(scratch_.Read("FILES"), "a file");
}

TEST_F(HostFilesTest, BlanksEndingTheNameOrExtensionArePadding) {
  scratch_.Write("PCB/caller", "log");
  Handle handle = 0;
  ASSERT_EQ(OpenRead("C:\\PCB\\CALLER  . ", handle), 0);
  EXPECT_EQ(ReadAll(handle), "log");
  EXPECT_EQ(files_.Close(handle), 0);
  ASSERT_EQ(files_.Create("C:\\PCB\\NEW     .TXT ", 0, handle), 0);
  EXPECT_EQ(files_.Close(handle), 0);
  EXPECT_TRUE(scratch_.Exists("PCB/NEW.TXT"));
  FindResult area;
  ASSERT_EQ(files_.FindFirst("C:\\PCB\\CALLER   ", 0, area), 0);
  EXPECT_EQ(area.name, "CALLER");
  EXPECT_EQ(files_.Delete("C:\\PCB\\NEW.TXT   "), 0);
  EXPECT_FALSE(scratch_.Exists("PCB/NEW.TXT"));
}

TEST_F(HostFilesTest, SameFileByDeviceAndInode) {
  scratch_.Write("PCB/CALLER", "log");
  scratch_.Write("PCB/OTHER", "log");
  ASSERT_EQ(link((scratch_ / "PCB/CALLER").c_str(), (scratch_ / "PCB/HARD").c_str()), 0);
  ASSERT_EQ(symlink((scratch_ / "PCB/CALLER").c_str(), (scratch_ / "PCB/SOFT").c_str()), 0);
  struct Case {
    const char* first;
    const char* second;
    bool same;
  };
  const Case cases[] = {
      {"C:\\PCB\\CALLER", "c:/pcb/caller", true}, {"C:\\PCB\\CALLER", "C:\\PCB\\HARD", true},
      {"C:\\PCB\\SOFT", "C:\\PCB\\CALLER", true}, {"C:\\PCB\\CALLER", "C:\\PCB\\OTHER", false},
      {"C:\\PCB\\CALLER", "C:\\PCB\\NONE", false}, {"C:\\PCB\\NONE", "C:\\PCB\\NONE", false},
  };
  for (const auto& c : cases) {
    bool same = !c.same;
    EXPECT_EQ(files_.SameFile(c.first, c.second, same), 0);
    EXPECT_EQ(same, c.same) << c.first << " " << c.second;
  }
}

TEST_F(HostFilesTest, ReplaceTakesTheOldFilesPlaceInOneStep) {
  scratch_.Write("pcb/Caller", "old log");
  chmod((scratch_ / "pcb/Caller").c_str(), 0640);
  Handle old_log = 0;
  ASSERT_EQ(OpenRead("C:\\PCB\\CALLER", old_log), 0);
  Handle new_log = 0;
  ASSERT_EQ(files_.Replace("C:\\PCB\\CALLER", new_log), 0);
  // The name holds the new, empty file at once, spelled as before, with the
  // old file's permissions; the old file is still readable through its handle.
  EXPECT_EQ(scratch_.Read("pcb/Caller"), "");
  struct stat info {};
  ASSERT_EQ(stat((scratch_ / "pcb/Caller").c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 07777, 0640u);
  EXPECT_EQ(ReadAll(old_log), "old log");
  std::size_t done = 0;
  ASSERT_EQ(files_.Write(new_log, "new", 3, done), 0);
  EXPECT_EQ(files_.Commit(new_log), 0);
  EXPECT_EQ(files_.Close(new_log), 0);
  EXPECT_EQ(files_.Close(old_log), 0);
  EXPECT_EQ(scratch_.Read("pcb/Caller"), "new");
  // Nothing else is left in the folder, not even for the host.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(scratch_ / "pcb"),
                          std::filesystem::directory_iterator()), 1);

  scratch_.Write("pcb/READONLY", "kept");
  chmod((scratch_ / "pcb/READONLY").c_str(), 0444);
  EXPECT_EQ(files_.Replace("C:\\PCB\\READONLY", new_log), dos_error::kAccessDenied);
  EXPECT_EQ(files_.Replace("C:\\PCB\\NONE", new_log), dos_error::kFileNotFound);
  EXPECT_EQ(files_.Replace("C:\\NODIR\\CALLER", new_log), dos_error::kPathNotFound);
  EXPECT_EQ(scratch_.Read("pcb/READONLY"), "kept");
}

TEST_F(HostFilesTest, ReplacementIsHeldAgainstOtherPrograms) {
  scratch_.Write("CALLER", "old");
  Handle new_log = 0;
  ASSERT_EQ(files_.Replace("C:\\CALLER", new_log), 0);
  const pid_t child = fork();
  if (child == 0) {
    // Another program: its lock is refused while the run holds the file.
    const int fd = open((scratch_ / "CALLER").c_str(), O_WRONLY | O_APPEND);
    struct flock lock {};
    lock.l_type = F_WRLCK;
    lock.l_whence = SEEK_SET;
    _exit(fd >= 0 && fcntl(fd, F_SETLK, &lock) != 0 ? 0 : 1);
  }
  int status = -1;
  waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(files_.Close(new_log), 0);
}

TEST_F(HostFilesTest, LateFailuresOfAFullDiskAreAFullDisk) {
  // ENOSPC, EDQUOT and EFBIG from fsync or close: "insufficient disk space",
  // not a device fault.
  for (int failure : {ENOSPC, EDQUOT, EFBIG}) {
    SCOPED_TRACE(failure);
    Handle handle = 0;
    ASSERT_EQ(files_.Create("C:\\CALLER", 0, handle), 0);
    files_.SetSyncCall([failure](int) {
      errno = failure;
      return -1;
    });
    EXPECT_EQ(files_.Commit(handle), dos_error::kDiskFull);
    files_.SetCloseCall([failure](int fd) {
      close(fd);
      errno = failure;
      return -1;
    });
    EXPECT_EQ(files_.Close(handle), dos_error::kDiskFull);
    EXPECT_EQ(files_.OpenHandles(), 0u);
    files_.SetSyncCall([](int fd) { return fsync(fd); });
    files_.SetCloseCall([](int fd) { return close(fd); });
  }
}

TEST_F(HostFilesTest, ANewFilesDirectoryIsCommittedWhicheverHandleCommits) {
  std::vector<int> synced;
  files_.SetSyncCall([&synced](int fd) {
    struct stat info {};
    fstat(fd, &info);
    synced.push_back(S_ISDIR(info.st_mode) ? 1 : 0);
    return fsync(fd);
  });
  Handle handle = 0;
  ASSERT_EQ(files_.Create("C:\\CALLER", 0, handle), 0);
  ASSERT_EQ(files_.Close(handle), 0);
  ASSERT_EQ(files_.Open("C:\\CALLER", OpenAccess::kWriteOnly, handle), 0);
  ASSERT_EQ(files_.Commit(handle), 0);
  EXPECT_EQ(synced, (std::vector<int>{0, 1}));  // the file, then its folder
  EXPECT_EQ(files_.Close(handle), 0);
}

TEST(HostFilesDevices, TerminalNodesAreInvisibleAndAbsentDevicesAreNotReady) {
  const int master = posix_openpt(O_RDWR | O_NOCTTY);
  if (master < 0 || grantpt(master) != 0 || unlockpt(master) != 0) GTEST_SKIP() << "no pseudo-terminal";
  const std::string terminal = ptsname(master);
  const auto slash = terminal.rfind('/');
  sim::ScratchDirectory scratch;
  const DriveMap drives(scratch.path(), "C=" + scratch.path() + ";D=" + terminal.substr(0, slash), "");
  HostFiles files(drives);
  Handle handle = 0;
  // Device nodes in a drive's folder are not files for DOS.
  EXPECT_EQ(files.Open("D:\\" + terminal.substr(slash + 1), OpenAccess::kReadWrite, handle),
            dos_error::kFileNotFound);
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

TEST(HostFilesDrives, RelativeNamesNeedACurrentDirectoryDosCanReport) {
  sim::ScratchDirectory scratch;
  scratch.Write("bbs/Long Folder Name/CALLER", "below");
  scratch.Write("bbs/CALLER", "at the root");
  const DriveMap drives(scratch / "bbs/Long Folder Name", "D=" + scratch / "bbs", "");
  HostFiles files(drives);
  std::string directory;
  EXPECT_NE(files.CurrentDirectory(0, directory), 0);
  Handle handle = 0;
  EXPECT_EQ(files.Open("CALLER", OpenAccess::kReadOnly, handle), dos_error::kPathNotFound);
  EXPECT_EQ(files.Open("D:CALLER", OpenAccess::kReadOnly, handle), dos_error::kPathNotFound);
  ASSERT_EQ(files.Open("D:\\CALLER", OpenAccess::kReadOnly, handle), 0);
  EXPECT_EQ(files.Close(handle), 0);
  // Only mapped drives exist.
  EXPECT_EQ(files.Open("C:\\CALLER", OpenAccess::kReadOnly, handle), dos_error::kPathNotFound);
  EXPECT_EQ(files.CurrentDirectory(3, directory), dos_error::kInvalidDrive);
  EXPECT_NE(files.LastHostCause().remedy.find("LOPSHEAR_DRIVES"), std::string::npos);
}

}  // namespace
}  // namespace lopshear::platform
